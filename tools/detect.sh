#!/bin/bash
# Builds the library, its Java binding and the detect command (build/release,
# nothing else), then runs detect with the given arguments in the caller's
# directory, so relative paths mean what they say.
set -euo pipefail
. "$(dirname "$0")/common.sh"
build_tree release native-lib-lumeno lumeno-detect
# The jar's manifest names the other jars detect needs, ours and Debian's.
exec java -Djava.awt.headless=true -Djava.library.path="$repo/build/release/src" \
    -jar "$repo/build/release/jars/lumeno-detect.jar" "$@"
