#!/bin/bash
# The host suite: the C++ tests, the golden digests and the library's shape,
# on an optimised x86-64 build that also builds the benchmarks.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
build_tree host
test_tree host "$STAGE_RESULTS" -LE junit
