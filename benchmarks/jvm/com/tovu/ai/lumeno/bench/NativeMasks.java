package com.tovu.ai.lumeno.bench;

import java.nio.ByteBuffer;

/**
 * The native mask loops of the JVM benchmark's library: on the grid (jni_masks.cpp), and at
 * the input size or on the frame for float32 channel-first prototypes (jni_plane_masks.cpp).
 */
final class NativeMasks {
    static {
        System.loadLibrary("lumeno-jni-floor");
    }

    private NativeMasks() {}

    /**
     * The masks of the first {@code detectionCount} rows of {@code detections}, whose anchors
     * are the int32 values of {@code anchorIndices}, into {@code masks} as JavaMasks writes
     * them: every cell's sum over the whole grid, then the crop to the box. Nothing is checked.
     */
    static native void straightforward(ByteBuffer tensor, int anchors, int valuesPerAnchor, int firstCoefficient,
            boolean columns, int elementBytes, boolean signedBytes, float scale, int zeroPoint, ByteBuffer prototypes,
            int count, int height, int width, boolean channelsLast, int prototypeElementBytes,
            boolean prototypeSignedBytes, float prototypeScale, int prototypeZeroPoint, int inputWidth,
            int inputHeight, ByteBuffer detections, ByteBuffer anchorIndices, int detectionCount, ByteBuffer masks);

    /**
     * Every detection's mask over the whole plane, one plane reused in {@code out}: the whole
     * grid summed, resized, then cropped. {@code shape} holds the prototypes, grid height and
     * width, the plane's width and height, 1 for the frame (0 for the input), and the grid rows
     * and columns the plane samples (first, end, first, end); {@code boxes} left, top, right,
     * bottom a detection, in the plane's pixels for the frame and input pixels for the input,
     * scaled to the grid by the two scales. Returns the inside pixels of all.
     */
    static native long wholePlane(ByteBuffer prototypes, int[] shape, ByteBuffer coefficients, ByteBuffer boxes,
            int detections, float gridXScale, float gridYScale, ByteBuffer out);

    /**
     * The same masks, each only over the cells and pixels its box needs, over its window in
     * {@code out} (reused), its left, top, width and height into {@code windows}.
     */
    static native long withinBoxes(ByteBuffer prototypes, int[] shape, ByteBuffer coefficients, ByteBuffer boxes,
            int detections, float gridXScale, float gridYScale, ByteBuffer out, ByteBuffer windows);
}
