package com.tovu.ai.lumeno.bench;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.tovu.ai.lumeno.bench.FormatBenchmark.FormatCase;
import com.tovu.ai.lumeno.bench.JavaPipeline.Suppression;
import com.tovu.ai.lumeno.od.TfliteRunner;
import com.tovu.ai.lumeno.tensors.EncodedTensor;
import com.tovu.ai.lumeno.tensors.OutputShape;
import com.tovu.ai.lumeno.tensors.OutputLayout;
import com.tovu.ai.lumeno.tensors.TensorBuffers;
import com.tovu.ai.lumeno.tensors.TensorGenerator;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.List;
import java.util.Random;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The JVM benchmark's plain Java pipeline gives the library's rows and
 * write-back bit for bit, so that what it is compared with stays the same job.
 */
class JavaPipelineTest {
    private static final TfliteRunner RUNNER = new TfliteRunner();

    static Stream<Arguments> workloads() {
        return Stream.of(
                workload("typical scene", () -> scene(1), 640, 0.25f, 0.45f),
                workload("overlap threshold 0", () -> scene(2), 640, 0.25f, 0f),
                workload("negative overlap threshold", () -> scene(3), 640, 0.25f, -0.5f),
                workload("NaN overlap threshold", () -> scene(4), 640, 0.25f, Float.NaN),
                workload("input size 416, low confidence", () -> scene(5), 416, 0.01f, 0.45f),
                workload("special values", () -> withSpecialValues(scene(6)), 640, 0.25f, 0.45f),
                workload("special values, negative overlap threshold", () -> withSpecialValues(scene(7)), 640,
                        0.25f, -0.5f),
                workload("inf - inf intersection width", JavaPipelineTest::infiniteWidths, 640, 0.5f, -0.5f));
    }

    private static Arguments workload(String name, Supplier<float[][][]> tensor, int inputSize, float confidence,
            float overlap) {
        return Arguments.of(name, tensor, inputSize, confidence, overlap);
    }

    private static float[][][] scene(long seed) {
        return TensorGenerator.scene(seed, TensorGenerator.randomObjects(seed, 40));
    }

    /**
     * The kept box's centre is +inf and the other box's width is: their
     * intersection width is inf - inf, NaN, and a NaN ratio removes nothing,
     * whatever the threshold.
     */
    private static float[][][] infiniteWidths() {
        float inf = Float.POSITIVE_INFINITY;
        float[][][] tensor = new float[1][OutputLayout.ROWS][OutputLayout.VALUES_PER_ROW];
        tensor[0][10] = new float[] {inf, 0.5f, 0.1f, 0.1f, 1, 0.9f, 0, 0, 0, 0};
        tensor[0][20] = new float[] {0.5f, 0.5f, inf, 0.1f, 1, 0.8f, 0, 0, 0, 0};
        return tensor;
    }

    /** Infinities among the box values make inf - inf widths; NaN scores sort first. */
    private static float[][][] withSpecialValues(float[][][] tensor) {
        float[] specials = {Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY, -0f, Float.MAX_VALUE};
        Random random = new Random(11);
        for (int i = 0; i < 3000; i++) {
            float[] row = tensor[0][random.nextInt(OutputLayout.ROWS)];
            row[OutputLayout.OBJECTNESS] = 0.9f;
            row[random.nextInt(row.length)] = specials[i % specials.length];
        }
        return tensor;
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("workloads")
    void givesTheRowsAndWriteBackOfTheLibrary(String name, Supplier<float[][][]> generate, int inputSize,
            float confidence, float overlap) {
        float[][][] libraryTensor = generate.get();
        float[][][] javaTensor = TensorBuffers.copy(libraryTensor);

        float[][] expected = RUNNER.postprocess(libraryTensor, inputSize, confidence, overlap);
        float[][] rows = new JavaPipeline().postprocess(javaTensor, inputSize, confidence, overlap);

        assertEquals(expected.length, rows.length);
        for (int i = 0; i < rows.length; i++) {
            assertArrayEquals(rawBits(expected[i]), rawBits(rows[i]), "row " + i);
        }
        assertArrayEquals(rawBits(TensorBuffers.values(libraryTensor)), rawBits(TensorBuffers.values(javaTensor)));
    }

    private static int[] rawBits(float[] values) {
        int[] bits = new int[values.length];
        for (int i = 0; i < values.length; i++) {
            bits[i] = Float.floatToRawIntBits(values[i]);
        }
        return bits;
    }

    /**
     * Every benchmarked format; the own-area rule and class-agnostic suppression, each of
     * which keeps other boxes on this scene; and NaN scores, infinite boxes and -0 among
     * float32 rows.
     */
    static Stream<Arguments> formats() {
        List<FormatCase> typical = FormatBenchmark.typical(25200, 25200);
        Supplier<float[][]> scene = () -> formatScene(false);
        Stream<Arguments> benchmarked = typical.stream().map(c -> Arguments.of(c.name(), c, scene));
        return Stream.concat(benchmarked, Stream.of(
                Arguments.of("rows float32, own-area rule", suppressed(typical.get(0), true, false), scene),
                Arguments.of("columns int8, class-agnostic", suppressed(typical.get(3), false, true), scene),
                Arguments.of("rows uint8, own-area rule, class-agnostic", suppressed(typical.get(1), true, true),
                        scene),
                Arguments.of("rows float32, special values", typical.get(0),
                        (Supplier<float[][]>) () -> formatScene(true))));
    }

    private static FormatCase suppressed(FormatCase base, boolean ownArea, boolean classAgnostic) {
        Suppression suppression = new Suppression(ownArea, classAgnostic);
        return new FormatCase(base.name(), base.encoding(), suppression.applyTo(base.format()), suppression);
    }

    private static float[][] formatScene(boolean specialValues) {
        OutputShape shape = new OutputShape(640, 80);
        float[][][] tensor = TensorGenerator.scene(9, TensorGenerator.randomObjects(9, 50, 80), shape);
        return (specialValues ? withSpecialValues(tensor) : tensor)[0];
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("formats")
    void givesTheLibrarysRowsForEveryFormat(String name, FormatCase format, Supplier<float[][]> scene) {
        EncodedTensor encoding = format.encoding();
        ByteBuffer tensor = encoding.encode(scene.get());
        ByteBuffer detections = ByteBuffer.allocateDirect(1000 * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        float[] rows = new float[1000 * 6];

        int expected = RUNNER.postprocessInto(tensor, format.format(), 0.25f, 0.45f, detections);
        JavaPipeline.ModelTensor javaTensor = new JavaPipeline.ModelTensor(tensor, encoding, 25200, 80);
        int count = new JavaPipeline().postprocess(javaTensor, format.suppression(), 0.25f, 0.45f, rows);

        assertEquals(expected, count);
        for (int i = 0; i < Math.min(count, 1000) * 6; i++) {
            assertEquals(Float.floatToRawIntBits(detections.getFloat(i * Float.BYTES)),
                    Float.floatToRawIntBits(rows[i]), "value " + i);
        }
    }
}
