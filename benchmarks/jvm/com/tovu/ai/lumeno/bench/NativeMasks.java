package com.tovu.ai.lumeno.bench;

import java.nio.ByteBuffer;

/** The straightforward native mask loop of the JVM benchmark's library (jni_masks.cpp). */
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
}
