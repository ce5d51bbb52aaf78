package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.DetectionDetails;
import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.PrototypeFormat;
import com.tovu.ai.lumeno.od.TfliteRunner;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.BitSet;
import java.util.List;

/**
 * The library's postprocessInto for an {@link OutputFormat} through its Java
 * binding, with each detection's details (anchor, keypoints, mask), timed
 * warm: the median of several calls after a few untimed ones. That entry
 * point only reads the tensor and the prototypes, so every call sees the same
 * values. {@code extras} holds detection i's details at position i.
 */
record NativePostprocess(List<Detection> detections, List<DetectionExtras> extras, double medianMillis,
        int timedCalls) {
    static final int WARM_UP_CALLS = 5;
    static final int TIMED_CALLS = 21;
    private static final int DETECTION_FLOATS = TfliteRunner.DETECTION_BYTES / Float.BYTES;

    /** {@code prototypes} is null without masks. */
    static NativePostprocess run(Tensor tensor, TensorFormat format, Prototypes prototypes, float confThreshold,
            float overlapThreshold) {
        // Loading the library happens here, outside the timed calls.
        TfliteRunner runner = new TfliteRunner();
        OutputFormat outputFormat = format.outputFormat();
        ByteBuffer input = tensor.direct();
        // Every anchor can be a detection.
        ByteBuffer output = ByteBuffer.allocateDirect(format.anchors() * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        // The first warm-up call counts the detections, so that the details (a mask can be
        // large) are made for those alone.
        int count = runner.postprocessInto(input, outputFormat, confThreshold, overlapThreshold, output);
        DetectionDetails details = prototypes == null
                ? DetectionDetails.of(Math.max(1, count), outputFormat)
                : DetectionDetails.of(Math.max(1, count), outputFormat, prototypes.format());
        long[] nanos = new long[TIMED_CALLS];
        for (int call = 1 - WARM_UP_CALLS; call < TIMED_CALLS; call++) {
            long start = System.nanoTime();
            count = prototypes == null
                    ? runner.postprocessInto(input, outputFormat, confThreshold, overlapThreshold, output, details)
                    : runner.postprocessInto(input, prototypes.direct(), outputFormat, confThreshold,
                            overlapThreshold, output, details);
            long elapsed = System.nanoTime() - start;
            if (call >= 0) {
                nanos[call] = elapsed;
            }
        }
        Arrays.sort(nanos);
        return new NativePostprocess(detections(output, count), extras(details, outputFormat, count),
                nanos[TIMED_CALLS / 2] / 1e6, TIMED_CALLS);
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

    private static List<DetectionExtras> extras(DetectionDetails details, OutputFormat format, int count) {
        List<DetectionExtras> extras = new ArrayList<>(count);
        for (int i = 0; i < count; i++) {
            float[][] keypoints = new float[format.keypointCount()][format.keypointValues()];
            for (int k = 0; k < keypoints.length; k++) {
                for (int v = 0; v < keypoints[k].length; v++) {
                    keypoints[k][v] = details.keypoint(i, k, v);
                }
            }
            extras.add(new DetectionExtras(details.anchor(i), keypoints, mask(details, i)));
        }
        return extras;
    }

    private static Mask mask(DetectionDetails details, int detection) {
        PrototypeFormat prototypes = details.prototypes();
        if (prototypes == null) {
            return null;
        }
        int cells = prototypes.maskBytes();
        BitSet inside = new BitSet(cells);
        ByteBuffer masks = details.masks();
        for (int cell = 0; cell < cells; cell++) {
            inside.set(cell, masks.get(detection * cells + cell) != 0);
        }
        return new Mask(prototypes.width(), prototypes.height(), inside);
    }
}
