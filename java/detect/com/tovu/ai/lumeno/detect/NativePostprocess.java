package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.Detections;
import com.tovu.ai.lumeno.od.Detector;
import com.tovu.ai.lumeno.od.DetectorOptions;
import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.SuppressionSettings;
import java.awt.geom.AffineTransform;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.BitSet;
import java.util.List;

/**
 * The library's {@link Detector} through its Java binding, timed warm: the median of
 * several calls after a few untimed ones. A detector only reads the tensor and the
 * prototypes, so every call sees the same values. {@code extras} holds detection i's details
 * at position i (keypoints in input pixels); with a photo, {@code photo} holds its box and
 * keypoints in the photo's pixels, mapped by the library, else it is null.
 */
record NativePostprocess(List<Detection> detections, List<DetectionExtras> extras, List<PhotoDetection> photo,
        double medianMillis, int timedCalls) {
    static final int WARM_UP_CALLS = 5;
    static final int TIMED_CALLS = 21;

    NativePostprocess(List<Detection> detections, List<DetectionExtras> extras, double medianMillis, int timedCalls) {
        this(detections, extras, null, medianMillis, timedCalls);
    }

    /** What is run: the thresholds, the cap, the photo's placement (null without one) and where masks go. */
    record Settings(double confThreshold, double overlapThreshold, Options.Conventions conventions,
            int maxDetections, Placement placement, MaskSize maskSize) {
        static Settings of(Options options, Placement placement) {
            return new Settings(options.confThreshold(), options.overlapThreshold(), options.conventions(),
                    options.frame().maxDetections(), placement, options.frame().maskSize());
        }
    }

    /**
     * {@code prototypes} is null without masks. With a photo, the detector that maps into it
     * is the one timed: what an app drawing on the photo would run.
     */
    static NativePostprocess run(Tensor tensor, TensorFormat format, Prototypes prototypes, Settings settings) {
        ByteBuffer input = tensor.direct();
        ByteBuffer prototypeValues = prototypes == null ? null : prototypes.direct();
        Placement placement = settings.placement();
        Detector inInput = detector(format, prototypes, settings, null,
                settings.maskSize() == MaskSize.GRID ? DetectorOptions.MaskSize.GRID : DetectorOptions.MaskSize.INPUT);
        Detector inPhoto = placement == null ? null
                : detector(format, prototypes, settings, placement, DetectorOptions.MaskSize.FRAME);
        Detections results = inInput.newResults();
        Detections photoResults = inPhoto == null ? null : inPhoto.newResults();
        double median = timed(inPhoto != null ? inPhoto : inInput, input, prototypeValues,
                photoResults != null ? photoResults : results);
        int count = detect(inInput, input, prototypeValues, results);
        if (inPhoto != null) {
            detect(inPhoto, input, prototypeValues, photoResults);
        }
        Detections masks = settings.maskSize() == MaskSize.PHOTO ? photoResults : results;
        AffineTransform maskToInput = settings.maskSize() == MaskSize.PHOTO ? placement.photoToInput() : null;
        List<Detection> detections = new ArrayList<>(count);
        List<DetectionExtras> extras = new ArrayList<>(count);
        List<PhotoDetection> photo = photoResults == null ? null : new ArrayList<>(count);
        for (int i = 0; i < count; i++) {
            detections.add(new Detection(results.classIndex(i), results.score(i), results.left(i), results.top(i),
                    results.right(i), results.bottom(i)));
            extras.add(new DetectionExtras(results.anchor(i), keypoints(results, i),
                    prototypes == null ? null : mask(masks, i, maskToInput)));
            if (photo != null) {
                photo.add(new PhotoDetection(new float[] {photoResults.left(i), photoResults.top(i),
                    photoResults.right(i), photoResults.bottom(i)}, keypoints(photoResults, i)));
            }
        }
        return new NativePostprocess(detections, extras, photo, median, TIMED_CALLS);
    }

    private static Detector detector(TensorFormat format, Prototypes prototypes, Settings settings,
            Placement placement, DetectorOptions.MaskSize maskSize) {
        DetectorOptions options = DetectorOptions.of(format.outputFormat()).suppression(suppression(format, settings));
        if (placement != null) {
            options = options.geometry(placement.geometry());
        }
        if (prototypes != null) {
            options = options.prototypes(prototypes.format(), maskSize);
        }
        return Detector.create(options);
    }

    private static SuppressionSettings suppression(TensorFormat format, Settings settings) {
        SuppressionSettings suppression = SuppressionSettings.of(settings.confThreshold(), settings.overlapThreshold())
                .maxDetections(settings.maxDetections());
        if (format.ownArea()) {
            suppression = suppression.ownAreaOverlap();
        }
        suppression = format.agnostic() ? suppression.classAgnostic() : suppression;
        Options.Conventions conventions = settings.conventions();
        suppression = conventions.multiLabel() ? suppression.multiLabel() : suppression;
        suppression = conventions.classOffset() > 0f ? suppression.classOffset(conventions.classOffset()) : suppression;
        // The strict tests come with the best class of the products, as the families' functions have both.
        suppression = conventions.strictThresholds() ? suppression.strictThresholds().bestClassOfProducts()
                : suppression;
        return conventions.suppressEndToEnd() ? suppression.suppressEndToEnd() : suppression;
    }

    private static double timed(Detector detector, ByteBuffer tensor, ByteBuffer prototypes, Detections results) {
        long[] nanos = new long[TIMED_CALLS];
        for (int call = -WARM_UP_CALLS; call < TIMED_CALLS; call++) {
            long start = System.nanoTime();
            detect(detector, tensor, prototypes, results);
            long elapsed = System.nanoTime() - start;
            if (call >= 0) {
                nanos[call] = elapsed;
            }
        }
        Arrays.sort(nanos);
        return nanos[TIMED_CALLS / 2] / 1e6;
    }

    private static int detect(Detector detector, ByteBuffer tensor, ByteBuffer prototypes, Detections results) {
        return prototypes == null ? detector.detect(tensor, results) : detector.detect(tensor, prototypes, results);
    }

    private static float[][] keypoints(Detections results, int i) {
        int values = results.keypointValues();
        float[][] keypoints = new float[results.keypointCount()][values];
        for (int k = 0; k < keypoints.length; k++) {
            keypoints[k][0] = results.keypointX(i, k);
            keypoints[k][1] = results.keypointY(i, k);
            if (values == 3) {
                keypoints[k][2] = results.keypointVisibility(i, k);
            }
        }
        return keypoints;
    }

    /** The mask over its whole plane, read row by row from its window. */
    private static Mask mask(Detections results, int i, AffineTransform toInput) {
        int width = results.maskPlaneWidth();
        int height = results.maskPlaneHeight();
        BitSet inside = new BitSet(width * height);
        if (results.hasMask(i)) {
            byte[] row = new byte[results.maskWidth(i)];
            for (int y = results.maskTop(i); y < results.maskTop(i) + results.maskHeight(i); y++) {
                results.maskRow(i, y, row, 0);
                for (int x = 0; x < row.length; x++) {
                    inside.set(y * width + results.maskLeft(i) + x, row[x] != 0);
                }
            }
        }
        return new Mask(width, height, inside, toInput);
    }
}
