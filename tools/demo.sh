#!/bin/sh
# The main job: builds everything, then runs detect on the built-in sample
# tensor. Prints the detections and the time of the native call, and writes
# the picture to detections.png in the current directory. Extra arguments go
# to detect (try --help).
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"

echo "building into build/host (log: build/host/build.log)"
"$repo/tools/build-host.sh"
exec "$repo/tools/detect.sh" "$@"
