package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.TfliteRunner;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The library's postprocessInto through its Java binding, timed warm: the
 * median of several calls after a few untimed ones, each on a fresh copy of
 * the tensor, since the library scales accepted rows in place.
 */
record NativePostprocess(List<Detection> detections, double medianMillis, int timedCalls) {
    static final int WARM_UP_CALLS = 5;
    static final int TIMED_CALLS = 21;
    private static final int DETECTION_FLOATS = TfliteRunner.DETECTION_BYTES / Float.BYTES;

    /**
     * Runs the tensor through the library. A tensor the library refuses (too
     * many classes, for one) is a bad input, reported with the library's words.
     */
    static NativePostprocess run(Tensor tensor, int inputSize, float confThreshold, float overlapThreshold)
            throws BadInputException {
        if (tensor.classes() > TfliteRunner.MAX_CLASSES) {
            throw new BadInputException(tensor.classes() + " classes; the library takes 1 to "
                    + TfliteRunner.MAX_CLASSES);
        }
        // Loading the library happens here, outside the timed calls.
        TfliteRunner runner = new TfliteRunner();
        ByteBuffer input = ByteBuffer.allocateDirect(tensor.values().length * Float.BYTES)
                .order(ByteOrder.nativeOrder());
        // Every row can be a detection.
        ByteBuffer output = ByteBuffer.allocateDirect(tensor.rows() * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        long[] nanos = new long[TIMED_CALLS];
        int count = 0;
        for (int call = -WARM_UP_CALLS; call < TIMED_CALLS; call++) {
            tensor.copyInto(input);
            long start = System.nanoTime();
            count = runner.postprocessInto(input, tensor.rows(), tensor.classes(), inputSize,
                    confThreshold, overlapThreshold, output);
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
