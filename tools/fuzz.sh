#!/bin/bash
# Builds the fuzzers with clang in build/fuzz and runs each for its share of
# a bounded time, default 60 seconds in all: the suppression against the
# literal composition of the column primitives (seeds in fuzz/corpus), and
# the decoding of every output format against the literal decoding (seeds in
# fuzz/corpus-decode), and the input preparation against the literal one
# (seeds in fuzz/corpus-preparation). New inputs go to build/fuzz/corpus/NAME; the seeds are
# only read. An input that takes over ten seconds counts as a failure: a hang
# is a fault too.
set -euo pipefail
. "$(dirname "$0")/common.sh"
seconds="${1:-60}"
fuzzers=(nms decode preparation)
build_tree fuzz nms-fuzzer decode-fuzzer preparation-fuzzer
# Crash reports name functions and lines, not raw addresses.
ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
UBSAN_SYMBOLIZER_PATH="$ASAN_SYMBOLIZER_PATH"
export ASAN_SYMBOLIZER_PATH UBSAN_SYMBOLIZER_PATH
share=$((seconds / ${#fuzzers[@]}))
[ "$share" -ge 1 ] || share=1
cd "$repo"
for fuzzer in "${fuzzers[@]}"; do
    seeds=fuzz/corpus
    [ "$fuzzer" = nms ] || seeds="fuzz/corpus-$fuzzer"
    mkdir -p "build/fuzz/corpus/$fuzzer" build/fuzz/crashes
    echo "fuzzing $fuzzer for $share s"
    # A failing input is written under build/, never into the source tree.
    "build/fuzz/fuzz/$fuzzer-fuzzer" -max_total_time="$share" -max_len=4096 -timeout=10 -print_final_stats=1 \
        -artifact_prefix=build/fuzz/crashes/ "build/fuzz/corpus/$fuzzer" "$seeds"
done
