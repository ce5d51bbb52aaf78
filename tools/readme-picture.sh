#!/bin/sh
# Regenerates docs/detections.png, the picture in the README: detect on the
# built-in sample at the default thresholds.
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$repo/docs"
exec "$repo/tools/detect.sh" --png "$repo/docs/detections.png"
