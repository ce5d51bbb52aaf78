#!/bin/sh
# Installs the host packages and builds the given targets (everything when
# none is given) into build/host, optimised. Build output goes to
# build/host/build.log and is shown only when the build fails.
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/host"

"$repo/tools/install-packages.sh" $(cat "$repo/tools/host-packages.txt")
mkdir -p "$build"
if [ "$#" -gt 0 ]; then
    set -- --target "$@"
fi
if ! { cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" -j "$(nproc)" "$@"; } >"$build/build.log" 2>&1; then
    cat "$build/build.log" >&2
    exit 1
fi
