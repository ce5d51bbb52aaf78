#!/bin/sh
# Builds and runs every test, stage by stage: the host C++ suite, the same
# suite under the sanitizers, the arm64 cross-build under qemu, the JUnit
# suites; with --fuzz SECONDS a bounded fuzz run after them. Ends with one
# verdict line, `tests: N passed, N failed`; full logs go to build/logs/.
# usage: tools/test.sh [--fuzz SECONDS] [STAGE...]   (stages: host sanitizers arm64 junit fuzz)
set -eu
. "$(dirname "$0")/common.sh"

if [ "${1:-}" = --fuzz ]; then
    [ "$#" -ge 2 ] || { echo "usage: tools/test.sh [--fuzz SECONDS] [STAGE...]" >&2; exit 2; }
    LUMENO_FUZZ_SECONDS="$2"
    export LUMENO_FUZZ_SECONDS
    shift 2
    [ "$#" -gt 0 ] || set -- host sanitizers arm64 junit fuzz
fi
[ "$#" -gt 0 ] || set -- host sanitizers arm64 junit

for stage in "$@"; do
    shift
    [ -x "$repo/tools/stages/$stage.sh" ] || { echo "tools/test.sh: no stage '$stage'" >&2; exit 2; }
    set -- "$@" "$repo/tools/stages/$stage.sh"
done
exec "$repo/tools/run-stages.sh" "$@"
