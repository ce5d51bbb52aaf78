#!/bin/sh
# The library's postprocessInto with an OutputFormat held to real peers,
# torchvision.ops.nms and OpenCV's cv2.dnn.NMSBoxes, on generated
# detector-like outputs: one test a run, passed when the detections are
# torchvision's bit for bit and keep what OpenCV keeps.
set -eu
. "$(dirname "$0")/../common.sh"
install_packages peer-packages.txt
build_tree host native-lib-lumeno lumeno-binding lumeno-peer-driver
host="$repo/build/host"
# Debian's Python, which holds the peers, whatever python3 comes first on the
# PATH; -B writes no bytecode into the source tree.
/usr/bin/python3 -B "$repo/tests/peer/compare_with_peers.py" "$host/peer" "$STAGE_RESULTS" \
    java -Xcheck:jni -Djava.library.path="$host/src" \
    -cp "$host/jars/lumeno-binding.jar:$host/jars/lumeno-peer-driver.jar" com.tovu.ai.lumeno.peer.PeerDriver
