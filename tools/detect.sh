#!/bin/sh
# Builds the library and the detect command, then runs detect with the given
# arguments in the caller's directory, so relative paths mean what they say.
# Build output goes to build/host/build.log and is shown only when it fails.
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/host"

"$repo/tools/build-host.sh" native-lib-lumeno lumeno-detect

jars="$build/jars"
exec java -Djava.awt.headless=true -Djava.library.path="$build/src" \
    -cp "$jars/lumeno-detect.jar:$jars/lumeno-tensors.jar:$jars/lumeno-binding.jar" \
    com.tovu.ai.lumeno.detect.Detect "$@"
