#!/bin/bash
# Installs the host packages and builds the given targets (everything when
# none is given) into build/host, optimised; the log is named on failure.
set -euo pipefail
. "$(dirname "$0")/common.sh"
build_tree host "$@"
