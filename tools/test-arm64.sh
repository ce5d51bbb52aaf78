#!/bin/sh
# Cross-builds the library and the C++ test suite for 64-bit Arm Linux and
# runs the suite under qemu user-mode emulation, then prints the size of the
# stripped library.
set -eu
cd "$(dirname "$0")/.."

tools/install-packages.sh $(cat tools/host-packages.txt tools/arm64-packages.txt)

# Google Benchmark has no arm64 build here; the benchmarks are measured on the host.
cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
    -DLUMENO_BENCHMARKS=OFF
cmake --build build/arm64 -j "$(nproc)"
ctest --test-dir build/arm64 --output-on-failure -j "$(nproc)"

library=build/arm64/src/libnative-lib-lumeno.so
aarch64-linux-gnu-strip -o build/arm64/libnative-lib-lumeno.stripped.so "$library"
echo "arm64 library: $(stat -c %s "$library") bytes, $(stat -c %s build/arm64/libnative-lib-lumeno.stripped.so) bytes stripped"
