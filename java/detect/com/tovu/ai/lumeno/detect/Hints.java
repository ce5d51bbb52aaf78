package com.tovu.ai.lumeno.detect;

import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/**
 * Notes for standard error when the detections suggest an option is missing
 * or wrong: boxes read in the wrong units, the tensor in the wrong layout, or
 * keypoints or mask coefficients read as class scores.
 * Each is one line, or null when nothing looks wrong.
 */
final class Hints {
    // Boxes in units of the input have corners from about -0.5 to 1.5, even where they
    // cross its edges; taken as pixels, they all lie within 2 of the input's corner.
    static final int UNITS_REACH = 2;
    // Boxes in pixels read as units come out the input's size times too large; a real
    // scene has few boxes reaching past twice the input.
    static final int PIXELS_REACH = 2;

    // A class score lies from 0 to 1; a "score" this far outside is some other value read as one.
    static final float SCORE_SLACK = 0.5f;
    // What the usual pose and segmentation outputs hold after their class scores.
    static final int POSE_KEYPOINTS = 17;
    static final int POSE_KEYPOINT_VALUES = 3;
    static final int MASK_COEFFICIENTS = 32;

    private Hints() {}

    /**
     * When most detections score outside 0 to 1, what the shape suggests the options missed:
     * the other layout when the anchors are fewer than the values of each (and that layout fits
     * the shape); else, without keypoints or coefficients given, coefficients or keypoints
     * when every such "score" is a value where those would lie, after the class scores.
     */
    static String classScores(List<Detection> detections, TensorFormat format, int values, boolean extrasGiven,
            boolean otherLayoutFits, String shape) {
        List<Detection> outside = detections.stream()
                .filter(detection -> detection.score() < -SCORE_SLACK || detection.score() > 1 + SCORE_SLACK)
                .toList();
        if (outside.size() * 2 <= detections.size()) {
            return null;
        }
        String suggestion;
        int classes = format.classes();
        if (format.anchors() < values && otherLayoutFits) {
            suggestion = String.format(Locale.ROOT, "--layout %s (%s of %d values, not %d of %d)",
                    format.layout().other().option(), Counted.of(values, "anchor"), format.anchors(),
                    format.anchors(), values);
        } else if (extrasGiven) {
            return null;
        } else if (classes > MASK_COEFFICIENTS && allFromClass(outside, classes - MASK_COEFFICIENTS)) {
            suggestion = String.format(Locale.ROOT, "--mask-coefficients %d (after %s)", MASK_COEFFICIENTS,
                    Counted.of(classes - MASK_COEFFICIENTS, "class score"));
        } else if (classes > POSE_KEYPOINTS * POSE_KEYPOINT_VALUES
                && allFromClass(outside, classes - POSE_KEYPOINTS * POSE_KEYPOINT_VALUES)) {
            suggestion = String.format(Locale.ROOT, "--keypoints %dx%d (after %s)", POSE_KEYPOINTS,
                    POSE_KEYPOINT_VALUES, Counted.of(classes - POSE_KEYPOINTS * POSE_KEYPOINT_VALUES, "class score"));
        } else {
            return null;
        }
        float[] scores = new float[outside.size()];
        for (int i = 0; i < scores.length; i++) {
            scores[i] = outside.get(i).score();
        }
        Arrays.sort(scores);
        return String.format(Locale.ROOT, "detect: hint: %d of %s score outside 0 to 1 (median %s), as no class "
                + "score does; the shape %s suggests %s", outside.size(), Counted.of(detections.size(), "detection"),
                scores[scores.length / 2], shape, suggestion);
    }

    private static boolean allFromClass(List<Detection> detections, int first) {
        return detections.stream().allMatch(detection -> detection.classIndex() >= first);
    }

    static String boxUnits(List<Detection> detections, InputSize input, boolean boxesInPixels) {
        List<Detection> finite = detections.stream().filter(Detection::isFinite).toList();
        if (finite.isEmpty()) {
            return null;
        }
        float largest = largestCoordinate(finite);
        if (boxesInPixels) {
            return Math.abs(largest) > UNITS_REACH ? null : String.format(Locale.ROOT,
                    "detect: hint: with --pixels, every box lies within %s pixels of the input's corner (largest "
                            + "coordinate %s); boxes in units of the input (0 to 1) need no --pixels",
                    UNITS_REACH, largest);
        }
        long beyond = finite.stream().filter(detection -> reachesBeyond(detection, input)).count();
        if (beyond * 2 <= finite.size()) {
            return null;
        }
        return String.format(Locale.ROOT, "detect: hint: boxes far beyond the %s input (%d of %s past %s times its "
                        + "size, largest coordinate %s); if the network gives boxes in pixels, add --pixels",
                input, beyond, Counted.of(finite.size(), "box", "boxes"), PIXELS_REACH, largest);
    }

    /** {@code otherDetections} is what the other layout of the same tensor gives. */
    static String otherLayout(TensorFormat chosen, String shape, int otherDetections) {
        if (otherDetections == 0) {
            return null;
        }
        Layout other = chosen.layout().other();
        return String.format(Locale.ROOT, "detect: hint: no detections as %s; the shape %s fits --layout %s too, "
                + "which gives %s", chosen.layout().option(), shape, other.option(),
                Counted.of(otherDetections, "detection"));
    }

    /** The coordinate farthest from 0, with its sign. */
    private static float largestCoordinate(List<Detection> detections) {
        float largest = 0f;
        for (Detection detection : detections) {
            for (float value : new float[] {detection.left(), detection.top(), detection.right(), detection.bottom()}) {
                if (Math.abs(value) > Math.abs(largest)) {
                    largest = value;
                }
            }
        }
        return largest;
    }

    private static boolean reachesBeyond(Detection detection, InputSize input) {
        int width = PIXELS_REACH * input.width();
        int height = PIXELS_REACH * input.height();
        return Math.abs(detection.left()) > width || Math.abs(detection.right()) > width
                || Math.abs(detection.top()) > height || Math.abs(detection.bottom()) > height;
    }
}
