#!/bin/bash
# Builds the suppression benchmark with GCC (build/host) and with clang
# (build/clang, the compiler Android builds use) and runs it with each:
# suppression under both overlap rules beside a plain greedy loop and the
# floor, then score order beside the standard sorts. Without arguments it
# writes this run's tables into docs/performance.md; arguments go to Google
# Benchmark (e.g. --benchmark_filter=detector) and leave the page as it is.
# A benchmark that finds its contenders disagree stops the script before the
# page is touched.
# usage: tools/bench.sh [GOOGLE BENCHMARK OPTION...]
set -euo pipefail
. "$(dirname "$0")/common.sh"
tables="$(mktemp)" output="$(mktemp)"
trap 'rm -f "$tables" "$output"' EXIT
measured_by tools/bench.sh >"$tables"
for tree in host clang; do
    build_tree "$tree" suppression-benchmarks
    say "running the suppression benchmark of build/$tree"
    if ! "$repo/build/$tree/benchmarks/suppression-benchmarks" "$@" | tee "$output"; then
        say "the suppression benchmark of build/$tree failed; docs/performance.md is left as it was"
        exit 1
    fi
    compiler="$(compiler_of "$tree")"
    printf '\n### %s\n\n' "$compiler" >>"$tables"
    sed -n '/^#### /,$p' "$output" >>"$tables"
done
[ "$#" -gt 0 ] || write_docs_section performance.md tools/bench.sh "$tables"
