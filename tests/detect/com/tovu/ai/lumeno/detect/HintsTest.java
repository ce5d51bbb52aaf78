package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.tovu.ai.lumeno.od.OutputFormat;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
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

    private static final String SCORES = "detect: hint: %s score outside 0 to 1 (median %s), as no class score does; "
            + "the shape %s suggests %s";
    // A pose output read without --keypoints: 1 class score and 51 keypoint values as 52 "classes".
    private static final TensorFormat POSE = new TensorFormat(Layout.COLUMNS, 8400, 52,
            OutputFormat.columns(8400, 52).withoutObjectness(), false, false);
    // A segmentation output read without --mask-coefficients: 80 class scores and 32 coefficients.
    private static final TensorFormat SEGMENTATION = new TensorFormat(Layout.COLUMNS, 8400, 112,
            OutputFormat.columns(8400, 112).withoutObjectness(), false, false);
    // An anchor-free output of a 320 input, (1, 84, 2100), read as rows.
    private static final TensorFormat TURNED = new TensorFormat(Layout.ROWS, 84, 2095, OutputFormat.rows(84, 2095), false,
            false);

    private static List<Detection> scored(float[] scores, int... classes) {
        List<Detection> detections = new ArrayList<>();
        for (int i = 0; i < scores.length; i++) {
            detections.add(new Detection(classes[i], scores[i], 0, 0, 10, 10));
        }
        return detections;
    }

    // Most "scores" from -0.5 to 1.5 are scores; past that, the class each came from tells which
    // values they are, and the shape which layout.
    static Stream<Arguments> scoresOutsideZeroToOne() {
        String pose = "(1, 56, 8400)";
        String keypoints = "--keypoints 17x3 (after 1 class score)";
        return Stream.of(
                Arguments.of(POSE, 56, false, scored(new float[] {3, 1.5f, 2}, 1, 1, 51),
                        SCORES.formatted("2 of 3 detections", "3.0", pose, keypoints)),
                Arguments.of(POSE, 56, false, scored(new float[] {3, 1.5f, -0.5f}, 1, 1, 51), null),
                Arguments.of(POSE, 56, false, scored(new float[] {3, -0.51f, 0.5f}, 1, 1, 0),
                        SCORES.formatted("2 of 3 detections", "3.0", pose, keypoints)),
                Arguments.of(POSE, 56, false, scored(new float[] {3, 3}, 1, 0), null),
                Arguments.of(POSE, 56, false, scored(new float[] {3, 0.5f}, 1, 0), null),
                Arguments.of(POSE, 56, true, scored(new float[] {3, 3}, 1, 1), null),
                Arguments.of(SEGMENTATION, 116, false, scored(new float[] {4, 2}, 80, 111),
                        SCORES.formatted("2 of 2 detections", "4.0", "(1, 116, 8400)",
                                "--mask-coefficients 32 (after 80 class scores)")),
                Arguments.of(SEGMENTATION, 116, false, scored(new float[] {4, 2}, 79, 111),
                        SCORES.formatted("2 of 2 detections", "4.0", "(1, 116, 8400)",
                                "--keypoints 17x3 (after 61 class scores)")),
                Arguments.of(TURNED, 2100, false, scored(new float[] {600}, 7),
                        SCORES.formatted("1 of 1 detection", "600.0", "(1, 84, 2100)",
                                "--layout columns (2100 anchors of 84 values, not 84 of 2100)")),
                Arguments.of(TURNED, 2100, true, scored(new float[] {600}, 7),
                        SCORES.formatted("1 of 1 detection", "600.0", "(1, 84, 2100)",
                                "--layout columns (2100 anchors of 84 values, not 84 of 2100)")),
                Arguments.of(POSE, 56, false, List.of(), null));
    }

    @ParameterizedTest
    @MethodSource("scoresOutsideZeroToOne")
    void scoresFarOutsideZeroToOneSuggestWhatTheShapeHolds(TensorFormat format, int values, boolean extrasGiven,
            List<Detection> detections, String hint) {
        String shape = format == POSE ? "(1, 56, 8400)" : format == SEGMENTATION ? "(1, 116, 8400)" : "(1, 84, 2100)";
        assertEquals(hint, Hints.classScores(detections, format, values, extrasGiven, true, shape));
    }

    @Test
    void noLayoutIsSuggestedThatTheShapeDoesNotFit() {
        assertEquals(null, Hints.classScores(scored(new float[] {600}, 7), TURNED, 2100, false, false, "(1, 84, 2100)"));
    }
}
