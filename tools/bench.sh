#!/bin/sh
# Builds the benchmarks (Release, build/host) and runs them all: suppression
# against the literal composition, score order against the standard sorts.
# Ends with a short table of this run's figures. Extra arguments go to
# Google Benchmark, e.g. --benchmark_filter=clustered.
set -eu
cd "$(dirname "$0")/.."

tools/install-packages.sh $(cat tools/host-packages.txt)
cmake -S . -B build/host -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/host --target suppression-benchmarks -j "$(nproc)"

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
build/host/benchmarks/suppression-benchmarks "$@"
