package com.tovu.ai.lumeno.od;

import static com.tovu.ai.lumeno.od.Tensors.WORKED_EXAMPLE;
import static com.tovu.ai.lumeno.od.Tensors.WORKED_EXAMPLE_SCALED;
import static com.tovu.ai.lumeno.od.Tensors.WORKED_RESULT;
import static com.tovu.ai.lumeno.od.Tensors.run;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Every malformed tensor raises its own exception, and the library works on afterwards. */
class MalformedTensorTest {

    static Stream<Arguments> malformedTensors() {
        return Stream.concat(Stream.of(
                malformed("null tensor", () -> null, NullPointerException.class, "tensor is null"),
                malformed("no batch", () -> new float[0][][], IllegalArgumentException.class,
                        "tensor has no batch"),
                malformed("null batch", () -> new float[1][][], IllegalArgumentException.class,
                        "tensor batch 0 is null")),
                malformedBatches());
    }

    /** Malformed tensors whose batch holds row 3 as it should. */
    static Stream<Arguments> malformedBatches() {
        return Stream.of(
                malformed("short batch", () -> new float[1][100][Tensors.VALUES_PER_ROW],
                        IllegalArgumentException.class,
                        "tensor batch has 100 rows; " + Tensors.ROWS + " expected"),
                malformed("null row", () -> withRow17(null), IllegalArgumentException.class,
                        "tensor row 17 is null"),
                malformed("short row", () -> withRow17(new float[6]), IllegalArgumentException.class,
                        "tensor row 17 has 6 values; " + Tensors.VALUES_PER_ROW + " expected"));
    }

    private static Arguments malformed(String name, Supplier<float[][][]> tensor,
            Class<? extends RuntimeException> exception, String message) {
        return Arguments.of(name, tensor, exception, message);
    }

    private static float[][][] withRow17(float[] row) {
        float[][][] tensor = Tensors.empty();
        tensor[0][17] = row;
        return tensor;
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("malformedTensors")
    void raisesItsExceptionAndLeavesTheLibraryWorking(String name, Supplier<float[][][]> tensor,
            Class<? extends RuntimeException> exception, String message) {
        RuntimeException thrown = assertThrows(exception, () -> run(tensor.get()));
        assertEquals(message, thrown.getMessage());

        float[][] result = run(Tensors.withRow(5, WORKED_EXAMPLE));
        assertEquals(1, result.length);
        assertArrayEquals(WORKED_RESULT, result[0]);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("malformedBatches")
    void leavesRowsScaledBeforeTheFaultScaled(String name, Supplier<float[][][]> tensor,
            Class<? extends RuntimeException> exception, String message) {
        float[][][] malformed = tensor.get();
        malformed[0][3] = WORKED_EXAMPLE.clone();

        assertThrows(exception, () -> run(malformed));

        assertArrayEquals(WORKED_EXAMPLE_SCALED, malformed[0][3]);
    }
}
