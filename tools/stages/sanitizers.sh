#!/bin/sh
# The C++ suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
. "$(dirname "$0")/../common.sh"
build_tree sanitize
test_tree sanitize "$STAGE_RESULTS"
