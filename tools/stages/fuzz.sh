#!/bin/sh
# A bounded fuzz run of the suppression against the literal composition of the
# column primitives: one test, passed when the fuzzer finds nothing.
set -eu
. "$(dirname "$0")/../common.sh"
seconds="${LUMENO_FUZZ_SECONDS:-60}"
status=0
"$repo/tools/fuzz.sh" "$seconds" || status=$?
if [ "$status" -eq 0 ]; then
    printf 'passed 1\nfailed 0\n' >"$STAGE_RESULTS"
else
    printf 'passed 0\nfailed 1\nfailing nms-fuzzer (the crashing input is named in the log)\n' >"$STAGE_RESULTS"
fi
runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/fuzz.log" 2>/dev/null | tail -n 1)"
echo "note $seconds s${runs:+, $runs inputs}" >>"$STAGE_RESULTS"
exit "$status"
