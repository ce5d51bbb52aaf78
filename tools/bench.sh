#!/bin/sh
# Builds the benchmarks (Release, build/host) and runs them all: suppression
# beside a plain greedy loop and the floor, score order beside the standard
# sorts. Ends with a short table of this run's figures. Extra arguments go to
# Google Benchmark, e.g. --benchmark_filter=detector.
set -eu
cd "$(dirname "$0")/.."

tools/build-host.sh suppression-benchmarks

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
build/host/benchmarks/suppression-benchmarks "$@"
