package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.List;
import org.junit.jupiter.api.Test;

class DetectionOutputTest {
    private static final Detection PERSON = new Detection(0, 0.8765f, 94.7f, 283.6f, 210.04f, 540.4f);
    private static final Detection WIDE = new Detection(4, 0.25f, -3.5f, 7f, 1234.5f, 12f);

    @Test
    void tableColumnsAreRightAlignedUnderTheirHeaders() {
        assertEquals("""
                class  score  left    top   right  bottom
                    0  0.877  94.7  283.6   210.0   540.4
                    4  0.250  -3.5    7.0  1234.5    12.0
                """, DetectionTable.format(List.of(PERSON, WIDE)));
    }

    @Test
    void anEmptyTableIsItsHeader() {
        assertEquals("class  score  left  top  right  bottom\n", DetectionTable.format(List.of()));
    }

    @Test
    void jsonKeepsEveryFloatExactAndWritesNonFiniteValuesAsNull() throws BadInputException {
        Detection odd = new Detection(1, Float.NaN, Float.NEGATIVE_INFINITY, 1e-5f, -0f, 2f);
        assertEquals("""
                {
                  "input_size": 640,
                  "conf": 0.25,
                  "overlap": 0.45,
                  "native_call_ms": 1.500,
                  "detections": [
                    {"class": 0, "score": 0.8765, "left": 94.7, "top": 283.6, "right": 210.04, "bottom": 540.4},
                    {"class": 1, "score": null, "left": null, "top": 1.0E-5, "right": -0.0, "bottom": 2.0}
                  ]
                }
                """, DetectionJson.format(Options.parse(), List.of(PERSON, odd), 1.5));
    }

    @Test
    void jsonWithoutDetectionsHasAnEmptyList() throws BadInputException {
        assertEquals("""
                {
                  "input_size": 320,
                  "conf": 0.5,
                  "overlap": 0.45,
                  "native_call_ms": 0.042,
                  "detections": []
                }
                """, DetectionJson.format(Options.parse("--input-size", "320", "--conf", "0.5"), List.of(), 0.0421));
    }
}
