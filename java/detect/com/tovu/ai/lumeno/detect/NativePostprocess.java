package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.DetectionDetails;
import com.tovu.ai.lumeno.od.Detections;
import com.tovu.ai.lumeno.od.Detector;
import com.tovu.ai.lumeno.od.DetectorOptions;
import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.PrototypeFormat;
import com.tovu.ai.lumeno.od.SuppressionSettings;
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
 * warm: the median of several calls after a few untimed ones; or, for an
 * end-to-end head or the families' conventions, a {@link Detector} set up
 * with them. Both only read the tensor and the prototypes, so every call sees
 * the same values. {@code extras} holds detection i's details at position i.
 */
record NativePostprocess(List<Detection> detections, List<DetectionExtras> extras, double medianMillis,
        int timedCalls) {
    static final int WARM_UP_CALLS = 5;
    static final int TIMED_CALLS = 21;
    private static final int DETECTION_FLOATS = TfliteRunner.DETECTION_BYTES / Float.BYTES;

    /** {@code prototypes} is null without masks. */
    static NativePostprocess run(Tensor tensor, TensorFormat format, Prototypes prototypes, Options options) {
        if (options.tensor().endToEnd() || options.conventions().any()) {
            return detected(tensor, format, prototypes, settings(options));
        }
        return run(tensor, format, prototypes, (float) options.confThreshold(), (float) options.overlapThreshold());
    }

    private static NativePostprocess run(Tensor tensor, TensorFormat format, Prototypes prototypes,
            float confThreshold, float overlapThreshold) {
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

    static SuppressionSettings settings(Options options) {
        SuppressionSettings settings = SuppressionSettings.of(options.confThreshold(), options.overlapThreshold())
                .maxDetections(SuppressionSettings.MAX_DETECTIONS);
        Options.Conventions conventions = options.conventions();
        Options.TensorOptions tensor = options.tensor();
        settings = tensor.ownArea() ? settings.ownAreaOverlap() : settings;
        settings = tensor.agnostic() ? settings.classAgnostic() : settings;
        settings = conventions.multiLabel() ? settings.multiLabel() : settings;
        settings = conventions.classOffset() > 0f ? settings.classOffset(conventions.classOffset()) : settings;
        settings = conventions.strictThresholds() ? settings.strictThresholds().bestClassOfProducts() : settings;
        settings = conventions.maxDetections() > 0 ? settings.maxDetections(conventions.maxDetections()) : settings;
        return conventions.suppressEndToEnd() ? settings.suppressEndToEnd() : settings;
    }

    private static NativePostprocess detected(Tensor tensor, TensorFormat format, Prototypes prototypes,
            SuppressionSettings settings) {
        DetectorOptions options = DetectorOptions.of(format.tensorOnly()).suppression(settings);
        Detector detector = Detector.create(prototypes == null ? options
                : options.prototypes(prototypes.format(), DetectorOptions.MaskSize.GRID));
        Detections results = detector.newResults();
        ByteBuffer input = tensor.direct();
        long[] nanos = new long[TIMED_CALLS];
        int count = 0;
        for (int call = -WARM_UP_CALLS; call < TIMED_CALLS; call++) {
            long start = System.nanoTime();
            count = prototypes == null ? detector.detect(input, results)
                    : detector.detect(input, prototypes.direct(), results);
            long elapsed = System.nanoTime() - start;
            if (call >= 0) {
                nanos[call] = elapsed;
            }
        }
        Arrays.sort(nanos);
        List<Detection> detections = new ArrayList<>(count);
        List<DetectionExtras> extras = new ArrayList<>(count);
        for (int i = 0; i < count; i++) {
            detections.add(Detection.fromRow(new float[] {results.left(i), results.top(i), results.right(i),
                results.bottom(i), results.score(i), results.classIndex(i)}));
            extras.add(new DetectionExtras(results.anchor(i), keypoints(results, format.tensorOnly(), i),
                    prototypes == null ? null : mask(results, i)));
        }
        return new NativePostprocess(detections, extras, nanos[TIMED_CALLS / 2] / 1e6, TIMED_CALLS);
    }

    private static float[][] keypoints(Detections results, OutputFormat format, int detection) {
        float[][] keypoints = new float[format.keypointCount()][format.keypointValues()];
        for (int k = 0; k < keypoints.length; k++) {
            keypoints[k][0] = results.keypointX(detection, k);
            keypoints[k][1] = results.keypointY(detection, k);
            if (keypoints[k].length > 2) {
                keypoints[k][2] = results.keypointVisibility(detection, k);
            }
        }
        return keypoints;
    }

    private static Mask mask(Detections results, int detection) {
        int width = results.maskPlaneWidth();
        int height = results.maskPlaneHeight();
        BitSet inside = new BitSet(width * height);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                inside.set(y * width + x, results.maskPixel(detection, x, y));
            }
        }
        return new Mask(width, height, inside);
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
