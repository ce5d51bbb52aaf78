package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.TfliteRunner;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The library's postprocessInto for an {@link OutputFormat} through its Java
 * binding, timed warm: the median of several calls after a few untimed ones.
 * That entry point only reads the tensor, so every call sees the same values.
 */
record NativePostprocess(List<Detection> detections, double medianMillis, int timedCalls) {
    static final int WARM_UP_CALLS = 5;
    static final int TIMED_CALLS = 21;
    private static final int DETECTION_FLOATS = TfliteRunner.DETECTION_BYTES / Float.BYTES;

    static NativePostprocess run(Tensor tensor, TensorFormat format, float confThreshold, float overlapThreshold) {
        // Loading the library happens here, outside the timed calls.
        TfliteRunner runner = new TfliteRunner();
        ByteBuffer input = tensor.direct();
        // Every anchor can be a detection.
        ByteBuffer output = ByteBuffer.allocateDirect(format.anchors() * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        long[] nanos = new long[TIMED_CALLS];
        int count = 0;
        for (int call = -WARM_UP_CALLS; call < TIMED_CALLS; call++) {
            long start = System.nanoTime();
            count = runner.postprocessInto(input, format.outputFormat(), confThreshold, overlapThreshold, output);
            long elapsed = System.nanoTime() - start;
            if (call >= 0) {
                nanos[call] = elapsed;
            }
        }
        Arrays.sort(nanos);
        return new NativePostprocess(detections(output, count), nanos[TIMED_CALLS / 2] / 1e6, TIMED_CALLS);
    }

    private static List<Detection> detections(ByteBuffer output, int count) {
        List<Detection> detections = new ArrayList<>(count);
        float[] row = new float[DETECTION_FLOATS];
        for (int i = 0; i < count; i++) {
            output.asFloatBuffer().get(i * DETECTION_FLOATS, row);
            detections.add(Detection.fromRow(row));
        }
        return detections;
    }
}
