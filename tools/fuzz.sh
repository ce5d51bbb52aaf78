#!/bin/sh
# Builds the suppression fuzzer with clang in build/fuzz and runs it for a
# bounded time, default 60 seconds, from the checked-in corpus. New inputs go
# to build/fuzz/corpus; fuzz/corpus is only read. An input that takes over
# ten seconds counts as a failure: a hang is a fault too.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"

tools/install-packages.sh $(cat tools/fuzz-packages.txt)

cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMENO_FUZZ=ON -DBUILD_TESTING=OFF -DLUMENO_BENCHMARKS=OFF
cmake --build build/fuzz --target nms-fuzzer -j "$(nproc)"

mkdir -p build/fuzz/corpus
build/fuzz/fuzz/nms-fuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    build/fuzz/corpus fuzz/corpus
