#!/bin/sh
# The C++ suite cross-built for 64-bit Arm Linux and run under qemu user-mode
# emulation; notes the size of the stripped library.
set -eu
. "$(dirname "$0")/../common.sh"
build_tree arm64
status=0
test_tree arm64 "$STAGE_RESULTS" || status=$?
library="$repo/build/arm64/src/libnative-lib-lumeno.so"
aarch64-linux-gnu-strip -o "$repo/build/arm64/libnative-lib-lumeno.stripped.so" "$library"
echo "note library $(stat -c %s "$library") bytes, $(stat -c %s "$repo/build/arm64/libnative-lib-lumeno.stripped.so") stripped" \
    >>"$STAGE_RESULTS"
exit "$status"
