#!/bin/sh
# Builds the suppression fuzzer with clang in build/fuzz and runs it for a
# bounded time, default 60 seconds, from the checked-in corpus. New inputs go
# to build/fuzz/corpus; fuzz/corpus is only read. An input that takes over
# ten seconds counts as a failure: a hang is a fault too.
set -eu
. "$(dirname "$0")/common.sh"
seconds="${1:-60}"
build_tree fuzz nms-fuzzer
# Crash reports name functions and lines, not raw addresses.
ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
UBSAN_SYMBOLIZER_PATH="$ASAN_SYMBOLIZER_PATH"
export ASAN_SYMBOLIZER_PATH UBSAN_SYMBOLIZER_PATH
mkdir -p "$repo/build/fuzz/corpus"
cd "$repo"
exec build/fuzz/fuzz/nms-fuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    build/fuzz/corpus fuzz/corpus
