#!/bin/bash
# A bounded fuzz run of the suppression and of the decoding of every output
# format against their literal forms: one test, passed when no fuzzer finds
# anything.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
seconds="${LUMENO_FUZZ_SECONDS:-60}"
# Missing packages fail the stage as such, before any fuzzer could be blamed.
# shellcheck disable=SC2046 # one file name a word
install_packages $(tree_packages fuzz)
status=0
"$repo/tools/fuzz.sh" "$seconds" || status=$?
if [ "$status" -eq 0 ]; then
    printf 'passed 1\nfailed 0\n' >"$STAGE_RESULTS"
else
    printf 'passed 0\nfailed 1\nfailing fuzzers (the fuzzer and its crashing input are named in the log)\n' >"$STAGE_RESULTS"
fi
# The fuzzers' output is this stage's log.
runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/fuzz.log" |
    awk '{ total += $1 } END { if (NR) print total }')"
echo "note $seconds s${runs:+, $runs inputs}" >>"$STAGE_RESULTS"
exit "$status"
