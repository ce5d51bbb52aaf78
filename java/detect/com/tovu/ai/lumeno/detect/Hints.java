package com.tovu.ai.lumeno.detect;

import java.util.List;
import java.util.Locale;

/**
 * Notes for standard error when the detections suggest an option is missing
 * or wrong: boxes read in the wrong units, or the tensor in the wrong layout.
 * Each is one line, or null when nothing looks wrong.
 */
final class Hints {
    // Boxes in units of the input have corners from about -0.5 to 1.5, even where they
    // cross its edges; taken as pixels, they all lie within 2 of the input's corner.
    static final int UNITS_REACH = 2;
    // Boxes in pixels read as units come out the input's size times too large; a real
    // scene has few boxes reaching past twice the input.
    static final int PIXELS_REACH = 2;

    private Hints() {}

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
