package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.TfliteRunner;
import java.util.List;

/** One timed call of the library through its Java binding. */
record NativePostprocess(List<Detection> detections, long nanos) {

    static NativePostprocess run(float[][][] tensor, int inputSize, float confThreshold, float overlapThreshold) {
        // Loading the library happens here, outside the timed call.
        TfliteRunner runner = new TfliteRunner();
        long start = System.nanoTime();
        float[][] rows = runner.postprocess(tensor, inputSize, confThreshold, overlapThreshold);
        long nanos = System.nanoTime() - start;
        return new NativePostprocess(Detection.fromRows(rows), nanos);
    }

    double millis() {
        return nanos / 1e6;
    }
}
