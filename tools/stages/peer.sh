#!/bin/sh
# The library held to real peers, each comparison one test a run:
# postprocessInto with an OutputFormat, and a Detector with the families'
# validation conventions, to torchvision.ops.nms and OpenCV's
# cv2.dnn.NMSBoxes and to the families' functions emulated in torch, on
# generated detector-like outputs, bit for bit; the input-size masks to
# torch's bilinear interpolate, one test a mask; InputPreparation to the
# families' OpenCV preparation of photos and random frames, and to libyuv's
# conversion of camera frames, bit for bit.
set -eu
. "$(dirname "$0")/../common.sh"
install_packages peer-packages.txt
build_tree host native-lib-lumeno lumeno-binding lumeno-peer-driver mask-peer-driver
host="$repo/build/host"
driver="java -Xcheck:jni -Djava.library.path=$host/src -cp $host/jars/lumeno-binding.jar:$host/jars/lumeno-peer-driver.jar"
# Debian's Python, which holds the peers, whatever python3 comes first on the
# PATH; -B writes no bytecode into the source tree.
status=0
# shellcheck disable=SC2086 # the driver is a command line of several words
/usr/bin/python3 -B "$repo/tests/peer/compare_with_peers.py" "$host/peer" "$STAGE_RESULTS.suppression" \
    $driver com.tovu.ai.lumeno.peer.PeerDriver || status=1
/usr/bin/python3 -B "$repo/tests/peer/compare_masks.py" "$host/peer-masks" "$STAGE_RESULTS.masks" \
    "$host/tests/peer/mask-peer-driver" || status=1
# shellcheck disable=SC2086
/usr/bin/python3 -B "$repo/tests/peer/compare_preparation.py" "$host/peer-preparation" "$STAGE_RESULTS.preparation" \
    $driver com.tovu.ai.lumeno.peer.PreparationDriver || status=1
# One passed and one failed line for the stage; the failing runs and notes as they are.
cat "$STAGE_RESULTS.suppression" "$STAGE_RESULTS.masks" "$STAGE_RESULTS.preparation" 2>/dev/null | awk '
    $1 == "passed" { passed += $2; next }
    $1 == "failed" { failed += $2; next }
    { print }
    END { print "passed " passed + 0; print "failed " failed + 0 }' >"$STAGE_RESULTS"
rm -f "$STAGE_RESULTS.suppression" "$STAGE_RESULTS.masks" "$STAGE_RESULTS.preparation"
exit "$status"
