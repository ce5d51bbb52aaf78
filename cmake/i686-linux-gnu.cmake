# Cross build for 32-bit x86 Linux with Debian's cross compiler, tested under
# qemu (the kernel here runs no 32-bit binaries). GCC does 32-bit x86 float
# arithmetic on the x87 unit by default, in extended precision, rounded to
# float only when stored; SSE2 rounds each operation to single precision.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(lumeno_cross_triple i686-linux-gnu)
set(lumeno_qemu qemu-i386)
# Debian 12's qemu-i386 spins for ever in the first thread or clone a 32-bit
# x86 program starts: the suite here leaves out the tests that start one.
set(LUMENO_EMULATOR_HANGS_ON_THREADS ON)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
