#!/bin/bash
# Runs test stages one after another, each with its output in a log of its
# own, and ends with one verdict line, `tests: N passed, N failed`, summing
# every stage. Above it: each stage's summary and, on failure, the failing
# stages and tests with their logs. Exit status 0 only when nothing failed.
# usage: run-stages.sh STAGE...
# A stage is an executable named after what it tests (host.sh gives "host");
# it writes "passed N", "failed N", "failing NAME" and "note TEXT" lines to
# the file named by $STAGE_RESULTS.
set -euo pipefail
. "$(dirname "$0")/common.sh"

summaries="" failures="" total_passed=0 total_failed=0
mkdir -p "$logs"
# The stages' output goes to their logs; what they tell() comes here. The
# driver shows its own progress, even when a stage runs it (its own test).
exec 3>&2
unset LUMENO_TERMINAL_FD
for stage in "$@"; do
    name="$(basename "$stage" .sh)"
    log="$logs/$name.log"
    STAGE_RESULTS="$logs/$name.results"
    export STAGE_RESULTS
    : >"$log"
    # A stage that stops early may write no results at all.
    : >"$STAGE_RESULTS"
    say "== $name (log: $(shown "$log"))"
    started="$(date +%s)" status=0
    logged "$log" "$name" env LUMENO_TERMINAL_FD=3 "$stage" || status=$?
    seconds=$(($(date +%s) - started))

    passed="$(sed -n 's/^passed //p' "$STAGE_RESULTS")"
    failed="$(sed -n 's/^failed //p' "$STAGE_RESULTS")"
    failing="$(sed -n 's/^failing //p' "$STAGE_RESULTS" | paste -sd, - | sed 's/,/, /g')"
    note="$(sed -n 's/^note //p' "$STAGE_RESULTS" | paste -sd';' - | sed 's/;/; /g')"
    passed="${passed:-0}" failed="${failed:-0}"
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        # A stage that stops without naming a failed test still counts as a failure.
        failed=1
        failing="the stage stopped with status $status${failing:+; $failing}"
    fi
    line="$(printf '%-11s %5d passed, %d failed (%dm%02ds)%s' \
        "$name" "$passed" "$failed" $((seconds / 60)) $((seconds % 60)) "${note:+; $note}")"
    say "$line"
    summaries="$summaries$line
"
    if [ "$failed" -gt 0 ]; then
        failures="${failures}FAILED in $name: $failing (log: $(shown "$log"))
"
    fi
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
done

echo
printf '%s' "$summaries"
printf '%s' "$failures"
echo "tests: $total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
