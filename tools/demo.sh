#!/bin/bash
# The main job: installs what is missing, builds only the library, its Java
# binding and the detect command, then runs detect on the built-in sample
# tensor and draws the detections into detections.png in the current
# directory. Arguments, when given, go to detect instead (try --help).
set -euo pipefail
. "$(dirname "$0")/common.sh"
[ "$#" -gt 0 ] || set -- --png detections.png
say "main job: build the library and detect, then run: detect $*"
exec "$repo/tools/detect.sh" "$@"
