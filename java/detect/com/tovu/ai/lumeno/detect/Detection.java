package com.tovu.ai.lumeno.detect;

import java.util.Arrays;
import java.util.List;

/** One result row of the library: a box in input pixels, its score and class. */
record Detection(int classIndex, float score, float left, float top, float right, float bottom) {

    /** Whether every corner coordinate is a number, not NaN or infinite. */
    boolean isFinite() {
        return Float.isFinite(left) && Float.isFinite(top) && Float.isFinite(right) && Float.isFinite(bottom);
    }

    static Detection fromRow(float[] row) {
        return new Detection((int) row[5], row[4], row[0], row[1], row[2], row[3]);
    }

    static List<Detection> fromRows(float[][] rows) {
        return Arrays.stream(rows).map(Detection::fromRow).toList();
    }
}
