#!/bin/sh
# The main job: builds everything, then runs detect on the built-in sample
# tensor. Prints the detections and the time of the native call, and writes
# the picture to detections.png in the current directory. Extra arguments go
# to detect (try --help).
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/host"

"$repo/tools/install-packages.sh" $(cat "$repo/tools/host-packages.txt")
mkdir -p "$build"
echo "building into build/host (log: build/host/build.log)"
if ! { cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" -j "$(nproc)"; } >"$build/build.log" 2>&1; then
    cat "$build/build.log" >&2
    exit 1
fi
exec "$repo/tools/detect.sh" "$@"
