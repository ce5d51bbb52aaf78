#!/bin/sh
# Builds the benchmarks (Release, build/host) and runs them all: suppression
# beside a plain greedy loop and the floor, score order beside the standard
# sorts. Ends with a short table of this run's figures. Extra arguments go to
# Google Benchmark, e.g. --benchmark_filter=detector.
set -eu
. "$(dirname "$0")/common.sh"
build_tree host suppression-benchmarks
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
exec "$repo/build/host/benchmarks/suppression-benchmarks" "$@"
