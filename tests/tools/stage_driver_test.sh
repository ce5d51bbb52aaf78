#!/bin/sh
# The test driver's verdict, checked on fake stages: a passing run, one with
# failed tests, and one whose stage stops before any test runs. Then what it
# shows while stages run: a slow stage's progress lines, by the clock and cut
# at a word, a stage's package installation (and, without root or sudo,
# the packages it needs), and the progress of a step within a stage.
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

# check WHAT CONDITION...: counts a failure, with the driver's terminal output, unless CONDITION holds.
check() {
    what="$1"
    shift
    if "$@"; then
        echo "ok   $what"
    else
        echo "FAIL $what; the driver showed:"
        cat "$scratch/err"
        failures=$((failures + 1))
    fi
}

# A stage that logs its own clock for four seconds, run while `sleep`
# oversleeps threefold, as on a loaded machine: a progress line each second
# shows at least the seconds the stage has counted, and the stage's last
# line cut after a whole word.
tail_words="and a long tail of words that runs on well past the width of one terminal line"
mkdir -p "$scratch/bin"
printf '#!/bin/sh
exec %s 0.6
' "$(command -v sleep)" >"$scratch/bin/sleep"
chmod +x "$scratch/bin/sleep"
{
    echo '#!/bin/sh'
    echo 'start="$(date +%s)"'
    echo 'while [ $(($(date +%s) - start)) -lt 4 ]; do'
    echo "    echo \"stage clock \$((\$(date +%s) - start))s, $tail_words\""
    echo "    $(command -v sleep) 0.1"
    echo 'done'
    echo 'echo "passed 1" >>"$STAGE_RESULTS"'
} >"$scratch/slow.sh"
chmod +x "$scratch/slow.sh"
PATH="$scratch/bin:$PATH" LUMENO_HEARTBEAT=1 "$driver" "$scratch/slow.sh" >"$scratch/out" 2>"$scratch/err" || true
progress_by_clock_cut_at_a_word() {
    awk -v tail_words="$tail_words" '
        /^  slow: / {
            lines++
            shown_seconds = $2 + 0
            message = $0
            sub(/^  slow: [0-9]+s, /, "", message)
            if (!match(message, /^stage clock [0-9]+s/)) { bad++; next }
            stage_seconds = substr(message, 13, RLENGTH - 13) + 0
            full = "stage clock " stage_seconds "s, " tail_words
            cut = message
            if (!sub(/\.\.\.$/, "", cut) || length(message) > 90 || index(full, cut) != 1 ||
                substr(full, length(cut) + 1, 1) != " " || shown_seconds < stage_seconds) bad++
        }
        END { exit !(lines >= 2 && bad == 0) }' "$scratch/err"
}
check "progress lines count the clock's seconds and cut the log line at a word" progress_by_clock_cut_at_a_word

# A stage that installs a package: its line reaches the terminal, not only
# the stage's log. The stage's copy of the tools finds the package missing
# and a stand-in apt-get installs it.
mkdir -p "$scratch/repo/tools/stages"
cp "$(dirname "$driver")/common.sh" "$scratch/repo/tools/common.sh"
echo fake-package >"$scratch/repo/tools/fake-packages.txt"
printf '#!/bin/sh
exit 1
' >"$scratch/bin/dpkg-query"
printf '#!/bin/sh
echo "stand-in apt-get $*"
' >"$scratch/bin/apt-get"
printf '#!/bin/sh
exec "$@"
' >"$scratch/bin/sudo"
rm "$scratch/bin/sleep"
chmod +x "$scratch/bin/dpkg-query" "$scratch/bin/apt-get" "$scratch/bin/sudo"
{
    echo '#!/bin/bash'
    echo 'set -euo pipefail'
    echo '. "$(dirname "$0")/../common.sh"'
    echo 'install_packages fake-packages.txt'
    echo 'echo "passed 1" >>"$STAGE_RESULTS"'
} >"$scratch/repo/tools/stages/installs.sh"
chmod +x "$scratch/repo/tools/stages/installs.sh"
PATH="$scratch/bin:$PATH" "$driver" "$scratch/repo/tools/stages/installs.sh" >"$scratch/out" 2>"$scratch/err" || true
check "a stage's package installation shows on the terminal" \
    grep -q '^  installing Debian packages: fake-package (log: ' "$scratch/err"
check "the installation runs, logged" grep -q 'stand-in apt-get install -y -q --no-install-recommends' \
    "$LUMENO_LOGS/packages.log"

# Neither root nor allowed to sudo: the stage fails saying which packages it
# needs, and blames no test.
printf '#!/bin/sh
echo 1000
' >"$scratch/bin/id"
printf '#!/bin/sh
echo "sudo: a password is required" >&2
exit 1
' >"$scratch/bin/sudo"
chmod +x "$scratch/bin/id" "$scratch/bin/sudo"
needs="needs Debian packages fake-package; run as root or with sudo"
PATH="$scratch/bin:$PATH" "$driver" "$scratch/repo/tools/stages/installs.sh" >"$scratch/out" 2>"$scratch/err" || true
check "without a working sudo, the stage fails naming the packages it needs" \
    grep -qF "FAILED in installs: the stage stopped with status 1; $needs" "$scratch/out"
# The same without sudo at all, where the system has none to find.
rm "$scratch/bin/sudo"
if ! command -v sudo >/dev/null; then
    PATH="$scratch/bin:$PATH" "$driver" "$scratch/repo/tools/stages/installs.sh" >"$scratch/out" 2>"$scratch/err" || true
    check "without sudo, the stage fails naming the packages it needs" \
        grep -qF "FAILED in installs: the stage stopped with status 1; $needs" "$scratch/out"
fi
rm "$scratch/bin/id"

# A stage whose own step reports its progress, as building and testing do:
# the driver shows the step's last line beside the stage's time, and no
# second count of seconds, which would be the step's as of a report before.
{
    echo '#!/bin/bash'
    echo 'set -euo pipefail'
    echo '. "$(dirname "$0")/../common.sh"'
    echo 'logged "$LUMENO_LOGS/step.log" "inner step" sh -c '"'"'for i in 1 2 3 4 5 6 7 8; do echo "step line $i"; sleep 0.5; done'"'"
    echo 'echo "passed 1" >>"$STAGE_RESULTS"'
} >"$scratch/repo/tools/stages/nested.sh"
chmod +x "$scratch/repo/tools/stages/nested.sh"
LUMENO_HEARTBEAT=1 "$driver" "$scratch/repo/tools/stages/nested.sh" >"$scratch/out" 2>"$scratch/err" || true
nested_progress_counts_once() {
    grep -q '^  nested: [0-9]*s, inner step: step line [0-9]' "$scratch/err" &&
        ! grep -q '^  nested: .*[0-9]s, .*[0-9]s, ' "$scratch/err"
}
check "a step's progress within a stage shows one count of seconds, the stage's" nested_progress_counts_once
[ "$failures" -eq 0 ]
