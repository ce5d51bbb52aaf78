#!/bin/sh
# The library's postprocessInto with an OutputFormat held to real peers,
# torchvision.ops.nms and OpenCV's cv2.dnn.NMSBoxes, on generated
# detector-like outputs: one test a run, passed when the detections are
# torchvision's bit for bit and keep what OpenCV keeps. Then the input-size
# masks held to torch's bilinear interpolate: one test a mask.
set -eu
. "$(dirname "$0")/../common.sh"
install_packages peer-packages.txt
build_tree host native-lib-lumeno lumeno-binding lumeno-peer-driver mask-peer-driver
host="$repo/build/host"
# Debian's Python, which holds the peers, whatever python3 comes first on the
# PATH; -B writes no bytecode into the source tree.
status=0
/usr/bin/python3 -B "$repo/tests/peer/compare_with_peers.py" "$host/peer" "$STAGE_RESULTS" \
    java -Xcheck:jni -Djava.library.path="$host/src" \
    -cp "$host/jars/lumeno-binding.jar:$host/jars/lumeno-peer-driver.jar" com.tovu.ai.lumeno.peer.PeerDriver ||
    status=$?
masks="$STAGE_RESULTS.masks"
: >"$masks"
/usr/bin/python3 -B "$repo/tests/peer/compare_masks.py" "$host/peer" "$masks" "$host/tests/peer/mask-peer-driver" ||
    status=$?
# One count of each kind for the stage driver.
combined="$(awk '$1 == "passed" || $1 == "failed" { n[$1] += $2; next } { print }
    END { print "passed " n["passed"] + 0; print "failed " n["failed"] + 0 }' "$STAGE_RESULTS" "$masks")"
printf '%s\n' "$combined" >"$STAGE_RESULTS"
rm -f "$masks"
exit "$status"
