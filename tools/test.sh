#!/bin/bash
# Builds and runs every test, stage by stage: the host C++ suite, the same
# suite under the sanitizers, the arm64, 32-bit Arm and 32-bit x86
# cross-builds under qemu, the JUnit suites, the comparison with the peers
# torchvision and OpenCV; with --fuzz SECONDS a bounded fuzz run after them.
# Ends with one verdict line, `tests: N passed, N failed`; full logs go to
# build/logs/.
# usage: tools/test.sh [--fuzz SECONDS] [STAGE...]   (stages: host sanitizers arm64 armhf i386 junit peer fuzz)
set -euo pipefail
. "$(dirname "$0")/common.sh"

every_stage="host sanitizers arm64 armhf i386 junit peer"
if [ "${1:-}" = --fuzz ]; then
    [ "$#" -ge 2 ] || { echo "usage: tools/test.sh [--fuzz SECONDS] [STAGE...]" >&2; exit 2; }
    LUMENO_FUZZ_SECONDS="$2"
    export LUMENO_FUZZ_SECONDS
    shift 2
    every_stage="$every_stage fuzz"
fi
# shellcheck disable=SC2086 # one stage a word
[ "$#" -gt 0 ] || set -- $every_stage

for stage in "$@"; do
    shift
    [ -x "$repo/tools/stages/$stage.sh" ] || { echo "tools/test.sh: no stage '$stage'" >&2; exit 2; }
    set -- "$@" "$repo/tools/stages/$stage.sh"
done
exec "$repo/tools/run-stages.sh" "$@"
