package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class HintsTest {
    private static final InputSize WIDE = new InputSize(640, 384);
    private static final String PIXELS = "detect: hint: with --pixels, every box lies within 2 pixels of the input's "
            + "corner (largest coordinate %s); boxes in units of the input (0 to 1) need no --pixels";
    private static final String UNITS = "detect: hint: boxes far beyond the 640x384 input (%s past 2 times its size, "
            + "largest coordinate %s); if the network gives boxes in pixels, add --pixels";

    private static Detection box(float left, float top, float right, float bottom) {
        return new Detection(0, 0.5f, left, top, right, bottom);
    }

    // Read as units on a 640 x 384 input: past 1280 on x or 768 on y, either way from 0.
    static Stream<Arguments> boxesReadAsUnits() {
        Detection inside = box(10, 10, 630, 370);
        return Stream.of(
                Arguments.of(List.of(inside), null),
                Arguments.of(List.of(box(0, 0, 1280, 768)), null),
                Arguments.of(List.of(box(0, 0, 1281, 10), box(0, 0, 10, 769), inside),
                        UNITS.formatted("2 of 3 boxes", "1281.0")),
                Arguments.of(List.of(box(0, 0, 1000, 769)), UNITS.formatted("1 of 1 box", "1000.0")),
                Arguments.of(List.of(box(-204800, 0, 10, 10), box(0, -769, 10, 10), inside),
                        UNITS.formatted("2 of 3 boxes", "-204800.0")),
                Arguments.of(List.of(box(0, 0, 5000, 10), inside), null),
                Arguments.of(List.of(box(0, 0, Float.POSITIVE_INFINITY, 10), box(0, 0, 2000, 10), inside), null),
                Arguments.of(List.of(), null));
    }

    @ParameterizedTest
    @MethodSource("boxesReadAsUnits")
    void boxesFarBeyondTheInputSuggestPixels(List<Detection> detections, String hint) {
        assertEquals(hint, Hints.boxUnits(detections, WIDE, false));
    }

    // With --pixels: every coordinate from -2 to 2 looks like units of the input.
    static Stream<Arguments> boxesReadAsPixels() {
        return Stream.of(
                Arguments.of(List.of(box(0.125f, 0.25f, 0.875f, 1.5f), box(-0.5f, 0, 0.5f, 1)), PIXELS.formatted("1.5")),
                Arguments.of(List.of(box(-2, 0, 2, 1)), PIXELS.formatted("-2.0")),
                Arguments.of(List.of(box(0.125f, 0.25f, 0.875f, 1.5f), box(0, 0, 1, 2.01f)), null),
                Arguments.of(List.of(box(0, 0, 1, 1), box(Float.NaN, 0, 1, 1)), PIXELS.formatted("1.0")),
                Arguments.of(List.of(box(Float.NaN, 0, 1, 1)), null),
                Arguments.of(List.of(box(-3, 0, 1, 1)), null),
                Arguments.of(List.of(), null));
    }

    @ParameterizedTest
    @MethodSource("boxesReadAsPixels")
    void tinyBoxesInPixelsSuggestUnits(List<Detection> detections, String hint) {
        assertEquals(hint, Hints.boxUnits(detections, WIDE, true));
    }
}
