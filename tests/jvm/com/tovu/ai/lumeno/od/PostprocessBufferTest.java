package com.tovu.ai.lumeno.od;

import static com.tovu.ai.lumeno.od.Tensors.INPUT_SIZE;
import static com.tovu.ai.lumeno.od.Tensors.OVERLAP;
import static com.tovu.ai.lumeno.od.Tensors.WORKED_EXAMPLE;
import static com.tovu.ai.lumeno.od.Tensors.WORKED_EXAMPLE_SCALED;
import static com.tovu.ai.lumeno.od.Tensors.WORKED_RESULT;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.tovu.ai.lumeno.tensors.TensorBuffers;
import com.tovu.ai.lumeno.tensors.TensorGenerator;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.Random;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The direct-buffer entry point against the array one, in a real JVM. */
class PostprocessBufferTest {
    private static final int SPARE_BYTES = 8;
    private static final byte SPARE_PATTERN = (byte) 0xA5;
    private static final TfliteRunner RUNNER = new TfliteRunner();

    static Stream<Arguments> tensors() {
        Supplier<float[][][]> typical = () -> TensorGenerator.scene(11, TensorGenerator.randomObjects(11, 57));
        Supplier<float[][][]> specials = () -> withSpecialValues(typical.get());
        return Stream.of(
                Arguments.of("typical", typical, 0.25f, 0),
                Arguments.of("worst case", (Supplier<float[][][]>) () -> TensorGenerator.worstCase(11), 0f, 0),
                Arguments.of("NaN and infinities", specials, 0.25f, 0),
                Arguments.of("NaN and infinities, every row", specials, 0f, 0),
                Arguments.of("typical, address off by 1", typical, 0.25f, 1),
                Arguments.of("NaN and infinities, address off by 2", specials, 0.25f, 2),
                Arguments.of("worst case, address off by 3",
                        (Supplier<float[][][]>) () -> TensorGenerator.worstCase(12), 0f, 3));
    }

    /** NaN, infinities, signed zero and extreme values at random places of every kind. */
    private static float[][][] withSpecialValues(float[][][] tensor) {
        float[] specials = {Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY, -0f,
                Float.MIN_VALUE, Float.MAX_VALUE};
        Random random = new Random(5);
        for (int i = 0; i < 4000; i++) {
            tensor[0][random.nextInt(Tensors.ROWS)][random.nextInt(Tensors.VALUES_PER_ROW)] = specials[i % specials.length];
        }
        return tensor;
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("tensors")
    void givesTheRowsAndWriteBackOfPostprocessBitForBit(String name, Supplier<float[][][]> generate,
            float confidence, int offset) {
        float[][][] tensor = generate.get();
        ByteBuffer buffer = withSpareBytes(TensorBuffers.direct(tensor, offset, SPARE_BYTES));

        float[][] expected = RUNNER.postprocess(tensor, INPUT_SIZE, confidence, OVERLAP);
        float[][] result = RUNNER.postprocessBuffer(buffer, INPUT_SIZE, confidence, OVERLAP);

        assertEquals(expected.length, result.length);
        for (int i = 0; i < result.length; i++) {
            assertArrayEquals(Tensors.rawBits(expected[i]), Tensors.rawBits(result[i]), "row " + i);
        }
        assertArrayEquals(Tensors.rawBits(TensorBuffers.values(tensor)), Tensors.rawBits(TensorBuffers.values(buffer)));
        assertSpareBytesUntouched(buffer);
    }

    @Test
    void readsFromTheFirstByteWhateverThePositionAndLimit() {
        ByteBuffer buffer = TensorBuffers.direct(Tensors.withRow(3, WORKED_EXAMPLE));
        buffer.position(100).limit(200);

        float[][] result = RUNNER.postprocessBuffer(buffer, INPUT_SIZE, Tensors.CONFIDENCE, OVERLAP);

        assertEquals(1, result.length);
        assertArrayEquals(WORKED_RESULT, result[0]);
        assertEquals(100, buffer.position());
        assertEquals(200, buffer.limit());
        buffer.clear();
        float[] row3 = new float[Tensors.VALUES_PER_ROW];
        buffer.position(3 * Tensors.VALUES_PER_ROW * Float.BYTES).asFloatBuffer().get(row3);
        assertArrayEquals(WORKED_EXAMPLE_SCALED, row3);
    }

    /** Buffers too small; BufferRefusalTest has those every buffer entry point refuses. */
    static Stream<Arguments> badBuffers() {
        return Stream.of(
                bad("one byte short", () -> direct(TensorBuffers.BYTES - 1),
                        "tensor buffer has 1007999 bytes; 25200 rows of 10 values need 1008000"),
                bad("empty", () -> direct(0), "tensor buffer has 0 bytes; 25200 rows of 10 values need 1008000"));
    }

    private static Arguments bad(String name, Supplier<ByteBuffer> buffer, String message) {
        return Arguments.of(name, buffer, message);
    }

    /** A direct buffer of any capacity, its floats the worked example row after row. */
    private static ByteBuffer direct(int capacity) {
        ByteBuffer buffer = ByteBuffer.allocateDirect(capacity).order(ByteOrder.nativeOrder());
        for (int i = 0; i + Float.BYTES <= capacity; i += Float.BYTES) {
            buffer.putFloat(i, WORKED_EXAMPLE[(i / Float.BYTES) % Tensors.VALUES_PER_ROW]);
        }
        return buffer;
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badBuffers")
    void refusesABadBufferWithoutWritingToIt(String name, Supplier<ByteBuffer> supplier, String message) {
        ByteBuffer buffer = supplier.get();
        byte[] before = Tensors.contents(buffer);

        IllegalArgumentException thrown = assertThrows(IllegalArgumentException.class,
                () -> RUNNER.postprocessBuffer(buffer, INPUT_SIZE, 0f, OVERLAP));

        assertEquals(message, thrown.getMessage());
        assertArrayEquals(before, Tensors.contents(buffer));
    }

    private static ByteBuffer withSpareBytes(ByteBuffer buffer) {
        for (int i = TensorBuffers.BYTES; i < buffer.capacity(); i++) {
            buffer.put(i, SPARE_PATTERN);
        }
        return buffer;
    }

    private static void assertSpareBytesUntouched(ByteBuffer buffer) {
        for (int i = TensorBuffers.BYTES; i < buffer.capacity(); i++) {
            assertEquals(SPARE_PATTERN, buffer.get(i), "byte " + i);
        }
    }
}
