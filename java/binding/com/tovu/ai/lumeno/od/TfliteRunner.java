package com.tovu.ai.lumeno.od;

import java.nio.ByteBuffer;

/** The Java binding of the native post-processing library. */
public final class TfliteRunner {
    static {
        System.loadLibrary("native-lib-lumeno");
    }

    /**
     * Decodes a raw detector output, suppresses overlapping boxes and returns one
     * {left, top, right, bottom, score, class} row per detection, highest score first.
     * Box values of accepted tensor rows are scaled by the input size in place.
     */
    public native float[][] postprocess(
            float[][][] tensor, int inputSize, float confThreshold, float overlapThreshold);

    /**
     * The same as {@link #postprocess} for a tensor held in a direct buffer: 25200 x 10
     * float32 values in {@code ByteOrder.nativeOrder()}, row after row, from the buffer's
     * first byte whatever its position and limit. Box values of accepted rows are scaled in
     * the buffer. A heap, read-only or too small buffer is refused before anything is written.
     */
    public native float[][] postprocessBuffer(
            ByteBuffer tensor, int inputSize, float confThreshold, float overlapThreshold);
}
