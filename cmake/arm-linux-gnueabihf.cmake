# Cross build for 32-bit Arm Linux (hard-float ABI) with Debian's cross
# compiler, tested under qemu. Float arithmetic stays on VFP: NEON flushes
# subnormal floats to zero, VFP computes them as IEEE single precision does.
# With -mfpu=vfpv3-d16 there is no NEON to vectorise onto; the library check
# looks for NEON float instructions all the same.
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(lumeno_cross_triple arm-linux-gnueabihf)
set(lumeno_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
