#!/bin/sh
# The test driver's verdict, checked on fake stages: a passing run, one with
# failed tests, and one whose stage stops before any test runs.
# usage: stage_driver_test.sh RUN_STAGES
set -eu
driver="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
LUMENO_LOGS="$scratch/logs"
export LUMENO_LOGS
failures=0

# fake NAME STATUS RESULT-LINE...: a stage that writes the given results and exits with STATUS.
fake() {
    name="$1" status="$2"
    shift 2
    {
        echo '#!/bin/sh'
        echo "echo 'output of $name'"
        for line in "$@"; do
            echo "echo '$line' >>\"\$STAGE_RESULTS\""
        done
        echo "exit $status"
    } >"$scratch/$name.sh"
    chmod +x "$scratch/$name.sh"
}

# expect WHAT STATUS EXPECTED-TAIL STAGE...: runs the driver and compares its exit status and last lines.
expect() {
    what="$1" want_status="$2" want_tail="$3"
    shift 3
    status=0
    "$driver" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
    lines="$(printf '%s\n' "$want_tail" | wc -l)"
    got_tail="$(tail -n "$lines" "$scratch/out" | sed 's/ ([0-9]*m[0-9]*s)//')"
    if [ "$status" -ne "$want_status" ] || [ "$got_tail" != "$want_tail" ]; then
        echo "FAIL $what: status $status (want $want_status), output ended:"
        echo "$got_tail"
        echo "wanted:"
        echo "$want_tail"
        failures=$((failures + 1))
    else
        echo "ok   $what"
    fi
}

fake host 0 "passed 12" "failed 0"
fake junit 0 "passed 30" "failed 0" "note 4 classes"
expect "all stages pass" 0 "host           12 passed, 0 failed
junit          30 passed, 0 failed; 4 classes
tests: 42 passed, 0 failed" "$scratch/host.sh" "$scratch/junit.sh"

fake sanitizers 8 "passed 10" "failed 2" "failing NmsTest.Ties" "failing DecodingTest.NaN"
expect "a stage with failed tests" 1 "host           12 passed, 0 failed
sanitizers     10 passed, 2 failed
junit          30 passed, 0 failed; 4 classes
FAILED in sanitizers: NmsTest.Ties, DecodingTest.NaN (log: $LUMENO_LOGS/sanitizers.log)
tests: 52 passed, 2 failed" "$scratch/host.sh" "$scratch/sanitizers.sh" "$scratch/junit.sh"

fake arm64 3
expect "a stage that stops before its tests" 1 "arm64           0 passed, 1 failed
host           12 passed, 0 failed
FAILED in arm64: the stage stopped with status 3 (log: $LUMENO_LOGS/arm64.log)
tests: 12 passed, 1 failed" "$scratch/arm64.sh" "$scratch/host.sh"

if ! grep -qx 'output of sanitizers' "$LUMENO_LOGS/sanitizers.log"; then
    echo "FAIL the stage's output is not in its log"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
