package com.tovu.ai.lumeno.detect;

import static com.tovu.ai.lumeno.tensors.OutputLayout.FIRST_CLASS_SCORE;

import java.nio.ByteBuffer;

/**
 * A detector output as detect hands it to the library: {@code rows} rows of
 * {centre x, centre y, width, height, objectness, one score per class},
 * row after row.
 */
record Tensor(int rows, int classes, float[] values) {
    static int columns(int classes) {
        return FIRST_CLASS_SCORE + classes;
    }

    /** Batch 0 of a float[1][rows][5 + classes] array. */
    static Tensor of(float[][][] batches) {
        float[][] rows = batches[0];
        int columns = rows[0].length;
        float[] values = new float[rows.length * columns];
        for (int row = 0; row < rows.length; row++) {
            System.arraycopy(rows[row], 0, values, row * columns, columns);
        }
        return new Tensor(rows.length, columns - FIRST_CLASS_SCORE, values);
    }

    /** How many rows hold a NaN or an infinity. */
    int nonFiniteRows() {
        int columns = columns(classes);
        int count = 0;
        for (int row = 0; row < rows; row++) {
            for (int k = row * columns; k < (row + 1) * columns; k++) {
                if (!Float.isFinite(values[k])) {
                    count++;
                    break;
                }
            }
        }
        return count;
    }

    /** Writes the values into a buffer from its first byte, in the buffer's byte order. */
    void copyInto(ByteBuffer buffer) {
        buffer.asFloatBuffer().put(values);
    }
}
