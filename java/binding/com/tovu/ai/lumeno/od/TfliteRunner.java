package com.tovu.ai.lumeno.od;

import java.nio.ByteBuffer;

/** The Java binding of the native post-processing library. */
public final class TfliteRunner {
    /**
     * The largest {@code classes} that {@link #postprocessInto} accepts: every class shift,
     * class x 7680, stays below 2^24 (the native library holds the same bound).
     */
    public static final int MAX_CLASSES = 2185;

    /** Bytes of one detection row that {@link #postprocessInto} writes: six float32 values. */
    public static final int DETECTION_BYTES = 6 * Float.BYTES;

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

    /**
     * The same as {@link #postprocessBuffer} for {@code rows} rows of 5 + {@code classes}
     * values (1 to {@link #MAX_CLASSES} classes), without creating any Java object: the
     * detections, highest score first, go into {@code detections} as rows of six float32
     * values {left, top, right, bottom, score, class} in {@code ByteOrder.nativeOrder()}
     * from its first byte, as many as fit ({@code capacity / 24}). Both buffers must be
     * direct and writable; any alignment is accepted. Returns the number of detections,
     * which can exceed the rows written; box values of accepted tensor rows are scaled in
     * place even then. Bad arguments are refused before anything is read or written.
     */
    public native int postprocessInto(ByteBuffer tensor, int rows, int classes, int inputSize,
            float confThreshold, float overlapThreshold, ByteBuffer detections);
}
