#!/bin/bash
# The C++ suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
build_tree sanitize
test_tree sanitize "$STAGE_RESULTS"
