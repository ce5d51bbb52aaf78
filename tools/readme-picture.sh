#!/bin/bash
# Regenerates docs/detections.png, the picture in the README: detect on the
# built-in sample at the default thresholds. The JUnit test ReadmePictureTest
# draws the same and fails, naming the pixels, when the picture is out of date.
set -euo pipefail
. "$(dirname "$0")/common.sh"
mkdir -p "$repo/docs"
exec "$repo/tools/detect.sh" --png "$repo/docs/detections.png"
