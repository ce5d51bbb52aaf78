package com.tovu.ai.lumeno.tensors;

import static com.tovu.ai.lumeno.tensors.OutputLayout.ROWS;
import static com.tovu.ai.lumeno.tensors.OutputLayout.VALUES_PER_ROW;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.Arrays;

/**
 * Copies of detector outputs, since the library scales accepted rows in place:
 * a fresh float[1][25200][10], or the same values in a direct buffer as a
 * runtime writes them, float32 in the platform's byte order, row after row.
 */
public final class TensorBuffers {
    public static final int FLOATS = ROWS * VALUES_PER_ROW;
    public static final int BYTES = FLOATS * Float.BYTES;

    private TensorBuffers() {}

    /** Batch 0, its first 25200 rows and their first 10 values. */
    public static float[][][] copy(float[][][] tensor) {
        float[][] rows = new float[ROWS][];
        for (int row = 0; row < ROWS; row++) {
            rows[row] = Arrays.copyOf(tensor[0][row], VALUES_PER_ROW);
        }
        return new float[][][] {rows};
    }

    /** The tensor in a new direct buffer of exactly {@link #BYTES} bytes. */
    public static ByteBuffer direct(float[][][] tensor) {
        return direct(tensor, 0, 0);
    }

    /**
     * The tensor in a direct buffer that starts {@code offset} bytes into its
     * allocation, so its address can have any alignment, followed by
     * {@code spareBytes} zero bytes. Position 0, limit at the capacity.
     */
    public static ByteBuffer direct(float[][][] tensor, int offset, int spareBytes) {
        return direct(tensor, OutputShape.DEFAULT, offset, spareBytes);
    }

    /**
     * The first {@code shape.rows()} rows of batch 0, their first
     * {@code shape.valuesPerRow()} values, in a direct buffer laid out as
     * {@link #direct(float[][][], int, int)} lays out the default shape.
     */
    public static ByteBuffer direct(float[][][] tensor, OutputShape shape, int offset, int spareBytes) {
        int width = shape.valuesPerRow();
        ByteBuffer buffer = ByteBuffer.allocateDirect(offset + shape.rows() * width * Float.BYTES + spareBytes)
                .position(offset)
                .slice()
                .order(ByteOrder.nativeOrder());
        for (int row = 0; row < shape.rows(); row++) {
            for (int k = 0; k < width; k++) {
                buffer.putFloat((row * width + k) * Float.BYTES, tensor[0][row][k]);
            }
        }
        return buffer;
    }

    /** The first {@link #FLOATS} values of a buffer, in its byte order. */
    public static float[] values(ByteBuffer buffer) {
        float[] values = new float[FLOATS];
        for (int i = 0; i < FLOATS; i++) {
            values[i] = buffer.getFloat(i * Float.BYTES);
        }
        return values;
    }

    /** Batch 0's first 25200 rows of 10 values, row after row. */
    public static float[] values(float[][][] tensor) {
        float[] values = new float[FLOATS];
        for (int row = 0; row < ROWS; row++) {
            System.arraycopy(tensor[0][row], 0, values, row * VALUES_PER_ROW, VALUES_PER_ROW);
        }
        return values;
    }
}
