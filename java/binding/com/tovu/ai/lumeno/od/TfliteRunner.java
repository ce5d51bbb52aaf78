package com.tovu.ai.lumeno.od;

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
}
