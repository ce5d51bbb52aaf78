package com.tovu.ai.lumeno.od;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import org.junit.jupiter.api.Test;

/**
 * End-to-end heads through postprocessInto and a Detector, and the families' validation
 * conventions through a Detector, in a real JVM.
 */
class ConventionsTest {
    private static final TfliteRunner RUNNER = new TfliteRunner();

    // Rows of left, top, right, bottom (units of 640 x 640), score, class: two overlapping
    // boxes of class 1, then one of class 0 apart, then one below the threshold.
    private static final float[] END_TO_END = {
        0.10f, 0.10f, 0.30f, 0.30f, 0.9f, 1,
        0.11f, 0.11f, 0.31f, 0.31f, 0.8f, 1,
        0.60f, 0.60f, 0.70f, 0.70f, 0.85f, 0,
        0.60f, 0.60f, 0.70f, 0.70f, 0.2f, 0};

    private static ByteBuffer direct(float[] values) {
        ByteBuffer buffer = ByteBuffer.allocateDirect(values.length * Float.BYTES).order(ByteOrder.nativeOrder());
        buffer.asFloatBuffer().put(values);
        return buffer;
    }

    @Test
    void anEndToEndFormatIsRowsOfSixValuesAndHasNoObjectnessToDrop() {
        OutputFormat format = OutputFormat.endToEnd(300, 80).keypoints(17, 3);
        assertEquals(300 * (6 + 51) * Float.BYTES, format.tensorBytes());
        assertEquals("endToEnd(300, 80).inputSize(640, 640).keypoints(17, 3)", format.toString());
        assertEquals("an end-to-end format has a score, no objectness to leave out",
                assertThrows(IllegalStateException.class, format::withoutObjectness).getMessage());
    }

    @Test
    void postprocessIntoKeepsEveryEndToEndRowAboveTheThresholdInScoreOrder() {
        ByteBuffer detections = ByteBuffer.allocateDirect(4 * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        int count = RUNNER.postprocessInto(direct(END_TO_END), OutputFormat.endToEnd(4, 2), 0.25f, 0.45f, detections);
        assertEquals(3, count);
        float[] rows = new float[18];
        detections.asFloatBuffer().get(rows);
        assertArrayEquals(new float[] {0.10f * 640, 0.10f * 640, 0.30f * 640, 0.30f * 640, 0.9f, 1,
            0.60f * 640, 0.60f * 640, 0.70f * 640, 0.70f * 640, 0.85f, 0,
            0.11f * 640, 0.11f * 640, 0.31f * 640, 0.31f * 640, 0.8f, 1}, rows);
    }

    @Test
    void aDetectorSuppressesEndToEndRowsOnlyWhenAsked() {
        OutputFormat format = OutputFormat.endToEnd(4, 2);
        SuppressionSettings settings = SuppressionSettings.of(0.25, 0.45);
        assertEquals(3, detect(format, settings, END_TO_END).count());
        Detections suppressed = detect(format, settings.suppressEndToEnd(), END_TO_END);
        assertEquals(2, suppressed.count());
        assertEquals(2, suppressed.anchor(1));
        assertEquals(1, detect(format, settings.suppressEndToEnd().classAgnostic().maxDetections(1), END_TO_END)
                .count());
    }

    @Test
    void theValidationConventionsGiveOneCandidateForEachClassThatPasses() {
        // One anchor in pixels with objectness 0.9 and class scores 0.8, 0.5 and 0.25: the
        // products 0.72 and 0.45 pass 0.25 strictly, 0.225 does not.
        float[] anchor = {320, 320, 64, 64, 0.9f, 0.8f, 0.5f, 0.25f};
        OutputFormat format = OutputFormat.rows(1, 3).boxesInPixels();
        SuppressionSettings settings = SuppressionSettings.of(0.25, 0.6);
        assertEquals(1, detect(format, settings, anchor).count());
        Detections multi = detect(format, settings.validationConventions(), anchor);
        assertEquals(2, multi.count());
        assertEquals(0, multi.classIndex(0));
        assertEquals(1, multi.classIndex(1));
        assertEquals(0, multi.anchor(1));
        assertEquals(0.9f * 0.5f, multi.score(1));
    }

    private static Detections detect(OutputFormat format, SuppressionSettings settings, float[] values) {
        Detector detector = Detector.create(DetectorOptions.of(format).suppression(settings));
        Detections results = detector.newResults();
        detector.detect(direct(values), results);
        return results;
    }
}
