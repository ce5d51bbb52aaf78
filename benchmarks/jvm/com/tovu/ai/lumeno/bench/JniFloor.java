package com.tovu.ai.lumeno.bench;

import java.nio.ByteBuffer;

/**
 * The JNI calls that decoding a float[1][25200][10] cannot do without, and nothing else; the
 * least reading of a tensor of any output format; and the straightforward native pipeline for
 * any output format.
 */
final class JniFloor {
    static {
        System.loadLibrary("lumeno-jni-floor");
    }

    private JniFloor() {}

    /** Fetches, gets, releases and deletes every row of batch 0, reading no value. */
    static native void walkRows(float[][][] tensor);

    /**
     * The least reading decoding needs, and nothing else: every anchor's objectness where
     * there is one, else every class score with each anchor's highest kept in a loop that
     * vectorises. Returns how many anchors pass {@code confThreshold}.
     */
    static native int readFloor(ByteBuffer tensor, int anchors, int classes, boolean columns, boolean objectness,
            int elementBytes, boolean signedBytes, float scale, int zeroPoint, float confThreshold);

    /**
     * A scalar native loop over a tensor of any format, then a stable sort by score and the
     * greedy loop, each class by IoU among its own boxes, as an app would write them;
     * detections written as postprocessInto writes them. Boxes in pixels take input sizes
     * of 1; nothing is checked.
     */
    static native int straightforward(ByteBuffer tensor, int anchors, int classes, boolean columns,
            boolean objectness, int elementBytes, boolean signedBytes, float scale, int zeroPoint, int inputWidth,
            int inputHeight, float confThreshold, float overlapThreshold, ByteBuffer detections);
}
