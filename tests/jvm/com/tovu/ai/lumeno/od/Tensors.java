package com.tovu.ai.lumeno.od;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.tovu.ai.lumeno.tensors.OutputLayout;
import java.nio.ByteBuffer;
import org.junit.jupiter.api.function.Executable;

/** Network outputs for the tests: float[1][25200][10], objectness 0 unless set. */
final class Tensors {
    static final int ROWS = OutputLayout.ROWS;
    static final int VALUES_PER_ROW = OutputLayout.VALUES_PER_ROW;
    static final int INPUT_SIZE = 640;
    static final float CONFIDENCE = 0.5f;
    static final float OVERLAP = 0.45f;

    static final float[] WORKED_EXAMPLE = {0.5f, 0.25f, 0.1f, 0.2f, 0.9f, 0.1f, 0.8f, 0.8f, 0.3f, 0.0f};
    static final float[] WORKED_EXAMPLE_SCALED = {320, 160, 64, 128, 0.9f, 0.1f, 0.8f, 0.8f, 0.3f, 0.0f};
    /** The score is 0.9f * 0.8f, one step below 0.72f. */
    static final float[] WORKED_RESULT = {288, 96, 352, 224, 0.71999997f, 1};

    private Tensors() {}

    static float[][][] empty() {
        return new float[1][ROWS][VALUES_PER_ROW];
    }

    static float[][][] withRow(int index, float[] row) {
        float[][][] tensor = empty();
        tensor[0][index] = row.clone();
        return tensor;
    }

    static float[][] run(float[][][] tensor) {
        return new TfliteRunner().postprocess(tensor, INPUT_SIZE, CONFIDENCE, OVERLAP);
    }

    /** Every byte of a buffer up to its capacity, whatever its position and limit; none for null. */
    static byte[] contents(ByteBuffer buffer) {
        if (buffer == null) {
            return new byte[0];
        }
        byte[] bytes = new byte[buffer.capacity()];
        for (int i = 0; i < bytes.length; i++) {
            bytes[i] = buffer.get(i);
        }
        return bytes;
    }

    /**
     * {@code call} must throw {@code type} with {@code message} and leave every byte of both
     * buffers, either of which may be null, as it was.
     */
    static void assertRefusedUntouched(ByteBuffer tensor, ByteBuffer detections,
            Class<? extends RuntimeException> type, String message, Executable call) {
        byte[] tensorBefore = contents(tensor);
        byte[] detectionsBefore = contents(detections);

        RuntimeException thrown = assertThrows(type, call);

        assertEquals(message, thrown.getMessage());
        assertArrayEquals(tensorBefore, contents(tensor));
        assertArrayEquals(detectionsBefore, contents(detections));
    }

    /** Bits as stored, so that NaN payloads and signed zeros compare too. */
    static int[] rawBits(float[] values) {
        int[] bits = new int[values.length];
        for (int i = 0; i < values.length; i++) {
            bits[i] = Float.floatToRawIntBits(values[i]);
        }
        return bits;
    }
}
