#!/bin/sh
# Builds the suppression benchmark with GCC (build/host) and with clang
# (build/clang, the compiler Android builds use) and runs it with each:
# suppression under both overlap rules beside a plain greedy loop and the
# floor, then score order beside the standard sorts. Without arguments it
# writes this run's tables into docs/performance.md; arguments go to Google
# Benchmark (e.g. --benchmark_filter=detector) and leave the page as it is.
# usage: tools/bench.sh [GOOGLE BENCHMARK OPTION...]
set -eu
. "$(dirname "$0")/common.sh"
tables="$(mktemp)" output="$(mktemp)"
trap 'rm -f "$tables" "$output"' EXIT
measured_by tools/bench.sh >"$tables"
for tree in host clang; do
    build_tree "$tree" suppression-benchmarks
    say "running the suppression benchmark of build/$tree"
    "$repo/build/$tree/benchmarks/suppression-benchmarks" "$@" | tee "$output"
    printf '\n### %s\n\n' "$(compiler_of "$tree")" >>"$tables"
    sed -n '/^#### /,$p' "$output" >>"$tables"
done
[ "$#" -gt 0 ] || write_docs_section performance.md tools/bench.sh "$tables"
