# Cross build for 64-bit Arm Linux with Debian's cross compiler, tested under qemu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(lumeno_cross_triple aarch64-linux-gnu)
set(lumeno_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
