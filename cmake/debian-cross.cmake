# The part every cross build shares, included by the toolchain files: Debian's
# cross compiler for the triple `lumeno_cross_triple`, its sysroot, and tests
# run under qemu user-mode emulation (`lumeno_qemu`) with the sysroot's
# loader and libraries.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${lumeno_cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${lumeno_cross_triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${lumeno_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${lumeno_qemu} -L /usr/${lumeno_cross_triple})
