package com.tovu.ai.lumeno.od;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tovu.ai.lumeno.tensors.EncodedTensor;
import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import com.tovu.ai.lumeno.tensors.OutputShape;
import com.tovu.ai.lumeno.tensors.TensorBuffers;
import com.tovu.ai.lumeno.tensors.TensorGenerator;
import java.lang.management.ManagementFactory;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * postprocessInto with an OutputFormat, in a real JVM: the own-area rule against the
 * geometry overload, the same anchors in every layout, the refusals and bad formats, the
 * Java option bits against the native ones, and no Java allocation per call.
 */
class PostprocessFormattedTest {
    private static final TfliteRunner RUNNER = new TfliteRunner();
    private static final OutputShape CLASSES_80 = new OutputShape(640, 80);
    private static final float CONFIDENCE = 0.25f;
    private static final float OVERLAP = 0.45f;
    private static final float STEP = 1f / 255;

    private static float[][] scene80() {
        return TensorGenerator.scene(3, TensorGenerator.randomObjects(3, 50, 80), CLASSES_80)[0];
    }

    private static ByteBuffer detections(int rows) {
        return ByteBuffer.allocateDirect(rows * TfliteRunner.DETECTION_BYTES).order(ByteOrder.nativeOrder());
    }

    private static float[][] rows(ByteBuffer detections, int count) {
        float[][] rows = new float[count][6];
        for (int i = 0; i < count; i++) {
            for (int k = 0; k < 6; k++) {
                rows[i][k] = detections.getFloat((i * 6 + k) * Float.BYTES);
            }
        }
        return rows;
    }

    private static float[][] detect(ByteBuffer tensor, OutputFormat format) {
        ByteBuffer detections = detections(2000);
        int count = RUNNER.postprocessInto(tensor, format, CONFIDENCE, OVERLAP, detections);
        return rows(detections, Math.min(count, 2000));
    }

    private static void assertSameRows(float[][] expected, float[][] actual) {
        assertEquals(expected.length, actual.length, "detections");
        for (int i = 0; i < expected.length; i++) {
            assertArrayEquals(Tensors.rawBits(expected[i]), Tensors.rawBits(actual[i]), "row " + i);
        }
    }

    /**
     * Under the own-area rule, rows(25200, 5) keeps what the geometry overload keeps; its
     * corners are the decoded ones, which the geometry overload's class shift rounds to
     * multiples of at most 2^-8 pixels. IoU, the default, keeps others.
     */
    @Test
    void rowsOf25200By5KeepTheGeometryOverloadsDetectionsAndLeaveAReadOnlyTensorAlone() {
        float[][][] scene = TensorGenerator.scene(11, TensorGenerator.randomObjects(11, 57));
        ByteBuffer geometryTensor = TensorBuffers.direct(scene);
        ByteBuffer geometryDetections = detections(1000);
        int count = RUNNER.postprocessInto(geometryTensor, Tensors.ROWS, 5, 640, CONFIDENCE, OVERLAP,
                geometryDetections);
        float[][] expected = rows(geometryDetections, count);
        ByteBuffer tensor = TensorBuffers.direct(scene).asReadOnlyBuffer();
        byte[] before = Tensors.contents(tensor);

        float[][] actual = detect(tensor, OutputFormat.rows(25200, 5).ownAreaOverlap());

        assertTrue(count > 10);
        assertEquals(count, actual.length, "detections");
        for (int i = 0; i < count; i++) {
            assertArrayEquals(Tensors.rawBits(new float[] {expected[i][4], expected[i][5]}),
                    Tensors.rawBits(new float[] {actual[i][4], actual[i][5]}), "score and class of row " + i);
            for (int corner = 0; corner < 4; corner++) {
                assertEquals(expected[i][corner], actual[i][corner], 1f / 256, "corner " + corner + " of row " + i);
            }
        }
        assertTrue(detect(tensor, OutputFormat.rows(25200, 5)).length != count, "IoU keeps other boxes");
        assertArrayEquals(before, Tensors.contents(tensor), "the tensor is only read");
    }

    /**
     * The same anchors stored every way that gives the same values: each option bit must
     * mean to the library what it means to OutputFormat.
     */
    static Stream<Arguments> equivalentLayouts() {
        EncodedTensor rows = EncodedTensor.rowsWithObjectness();
        EncodedTensor anchorFree = rows.withoutObjectness();
        return Stream.of(
                equivalent("columns", rows, OutputFormat.rows(25200, 80), rows.asColumns(),
                        OutputFormat.columns(25200, 80)),
                equivalent("pixels", anchorFree, OutputFormat.rows(25200, 80).withoutObjectness(),
                        anchorFree.inPixels(), OutputFormat.rows(25200, 80).withoutObjectness().boxesInPixels()),
                equivalent("uint8 and int8", rows.quantized(Element.UINT8, STEP, 100),
                        OutputFormat.rows(25200, 80).uint8(STEP, 100), rows.quantized(Element.INT8, STEP, -28),
                        OutputFormat.rows(25200, 80).int8(STEP, -28)));
    }

    private static Arguments equivalent(String name, EncodedTensor a, OutputFormat aFormat, EncodedTensor b,
            OutputFormat bFormat) {
        return Arguments.of(name, a, aFormat, b, bFormat);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("equivalentLayouts")
    void givesTheSameDetectionsForTheSameValuesInAnyLayout(String name, EncodedTensor a, OutputFormat aFormat,
            EncodedTensor b, OutputFormat bFormat) {
        float[][] anchors = scene80();
        float[][] expected = detect(a.encode(anchors), aFormat);

        assertTrue(expected.length > 10, "detections to compare");
        assertSameRows(expected, detect(b.encode(anchors), bFormat));
    }

    @Test
    void suppressesClassAgnosticOnlyWhenAsked() {
        float[][] anchors = new float[2][];
        anchors[0] = new float[] {0.5f, 0.5f, 0.2f, 0.2f, 0.9f, 0.9f, 0f};
        anchors[1] = new float[] {0.5f, 0.5f, 0.2f, 0.2f, 0.9f, 0f, 0.8f};
        ByteBuffer tensor = EncodedTensor.rowsWithObjectness().encode(anchors);

        float[][] byClass = detect(tensor, OutputFormat.rows(2, 2));
        float[][] agnostic = detect(tensor, OutputFormat.rows(2, 2).classAgnostic());

        assertEquals(2, byClass.length);
        assertEquals(1, agnostic.length);
        assertArrayEquals(Tensors.rawBits(byClass[0]), Tensors.rawBits(agnostic[0]));
    }

    /**
     * A small box inside a larger, better one (threshold 0.45, 640 x 640): by IoU, the
     * default, 100 / 400 keeps both; by the own-area rule, 121 / 121 drops the small one. Three
     * equal scores, the third 1 pixel right of the first: the first is kept, not the third,
     * and leads the rows before the second.
     */
    @Test
    void suppressesByIouUnlessToldAndTakesTheEarlierOfEqualScores() {
        float px = 1f / 640;
        float[][] nested = {{5 * px, 5 * px, 10 * px, 10 * px, 0.9f, 0.8f}, {10 * px, 10 * px, 20 * px, 20 * px, 0.9f, 0.9f}};
        ByteBuffer nestedTensor = EncodedTensor.rowsWithObjectness().encode(nested);
        assertEquals(2, detect(nestedTensor, OutputFormat.rows(2, 1)).length);
        assertEquals(2, detect(nestedTensor, OutputFormat.rows(2, 1).ownAreaOverlap().iou()).length);
        assertEquals(1, detect(nestedTensor, OutputFormat.rows(2, 1).ownAreaOverlap()).length);

        float[][] tied = {{100 * px, 100 * px, 40 * px, 40 * px, 1f, 0.5f}, {300 * px, 300 * px, 40 * px, 40 * px, 1f, 0.5f},
            {101 * px, 100 * px, 40 * px, 40 * px, 1f, 0.5f}};
        ByteBuffer tiedTensor = EncodedTensor.rowsWithObjectness().withoutObjectness().encode(tied);
        float[][] kept = detect(tiedTensor, OutputFormat.rows(3, 1).withoutObjectness());
        assertEquals(2, kept.length);
        assertEquals(80f, kept[0][0], "the first anchor, not the third");
        assertEquals(280f, kept[1][0], "then the second");
    }

    /** Each pair of setters in either order gives an equal format, which the library reads alike. */
    static Stream<Arguments> setterOrders() {
        OutputFormat base = OutputFormat.rows(25200, 80);
        return Stream.of(
                Arguments.of("inputSize, boxesInPixels", base.inputSize(640, 384).boxesInPixels(),
                        base.boxesInPixels().inputSize(640, 384)),
                Arguments.of("uint8, withoutObjectness", base.uint8(STEP, 3).withoutObjectness(),
                        base.withoutObjectness().uint8(STEP, 3)),
                Arguments.of("ownAreaOverlap, classAgnostic", base.ownAreaOverlap().classAgnostic(),
                        base.classAgnostic().ownAreaOverlap()),
                Arguments.of("int8, inputSize", base.int8(STEP, -128).inputSize(320, 320),
                        base.inputSize(320, 320).int8(STEP, -128)),
                Arguments.of("iou, boxesInPixels", base.iou().boxesInPixels(), base.boxesInPixels().iou()));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("setterOrders")
    void settersInEitherOrderGiveEqualFormats(String name, OutputFormat one, OutputFormat other) {
        assertEquals(one, other);
        assertEquals(one.hashCode(), other.hashCode());
        assertEquals(one.toString(), other.toString());
    }

    /**
     * A null format, tensors too small for their format, and bad formats; BufferRefusalTest has
     * the buffers every entry point refuses.
     */
    static Stream<Arguments> refusals() {
        Supplier<OutputFormat> format = () -> OutputFormat.rows(100, 5);
        Supplier<ByteBuffer> tensor = () -> ByteBuffer.allocateDirect(4000);
        Supplier<ByteBuffer> output = () -> detections(10);
        return Stream.of(
                refusal("null format", tensor, () -> null, output, NullPointerException.class, "format is null"),
                refusal("tensor one byte short", () -> ByteBuffer.allocateDirect(3999), format, output,
                        IllegalArgumentException.class,
                        "tensor buffer has 3999 bytes; 100 anchors of 10 float32 values need 4000"),
                refusal("columns without objectness, short", tensor,
                        () -> OutputFormat.columns(100, 80).withoutObjectness(), output,
                        IllegalArgumentException.class,
                        "tensor buffer has 4000 bytes; 100 anchors of 84 float32 values need 33600"),
                refusal("int8, short", () -> ByteBuffer.allocateDirect(10),
                        () -> OutputFormat.rows(100, 5).int8(STEP, 0), output, IllegalArgumentException.class,
                        "tensor buffer has 10 bytes; 100 anchors of 10 int8 values need 1000"),
                badFormat("no anchors", () -> OutputFormat.rows(0, 5),
                        "anchors is 0; at least 1 expected"),
                badFormat("no classes", () -> OutputFormat.columns(8400, 0),
                        "classes is 0; 1 to 2185 expected"),
                badFormat("one class too many", () -> OutputFormat.rows(1, TfliteRunner.MAX_CLASSES + 1),
                        "classes is 2186; 1 to 2185 expected"),
                badFormat("scale 0", () -> OutputFormat.rows(1, 5).uint8(0f, 0),
                        "scale is 0.0; a finite value above 0 expected"),
                badFormat("scale NaN", () -> OutputFormat.rows(1, 5).int8(Float.NaN, 0),
                        "scale is NaN; a finite value above 0 expected"),
                badFormat("scale infinite", () -> OutputFormat.rows(1, 5).int8(Float.POSITIVE_INFINITY, 0),
                        "scale is Infinity; a finite value above 0 expected"),
                badFormat("uint8 zero point 256", () -> OutputFormat.rows(1, 5).uint8(STEP, 256),
                        "zero point is 256; 0 to 255 expected"),
                badFormat("int8 zero point -129", () -> OutputFormat.rows(1, 5).int8(STEP, -129),
                        "zero point is -129; -128 to 127 expected"),
                badFormat("input width 0", () -> OutputFormat.rows(1, 5).inputSize(0, 640),
                        "input width is 0; at least 1 expected"),
                badFormat("input height -1", () -> OutputFormat.rows(1, 5).inputSize(640, -1),
                        "input height is -1; at least 1 expected"),
                badFormat("more bytes than a buffer holds", () -> OutputFormat.rows(100_000_000, 80),
                        "100000000 anchors of 85 values take 34000000000 bytes; a ByteBuffer holds at most "
                                + "2147483647"));
    }

    private static Arguments refusal(String name, Supplier<ByteBuffer> tensor, Supplier<OutputFormat> format,
            Supplier<ByteBuffer> detections, Class<? extends RuntimeException> type, String message) {
        return Arguments.of(name, tensor, format, detections, type, message);
    }

    /** A format refused when it is built, before the call can start. */
    private static Arguments badFormat(String name, Supplier<OutputFormat> format, String message) {
        return refusal(name, () -> ByteBuffer.allocateDirect(4000), format, () -> detections(10),
                IllegalArgumentException.class, message);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("refusals")
    void refusesBadArgumentsAndFormatsWithoutTouchingEitherBuffer(String name,
            Supplier<ByteBuffer> tensorSupplier, Supplier<OutputFormat> format, Supplier<ByteBuffer> detectionsSupplier,
            Class<? extends RuntimeException> type, String message) {
        ByteBuffer tensor = tensorSupplier.get();
        ByteBuffer detections = detectionsSupplier.get();
        Tensors.assertRefusedUntouched(tensor, detections, type, message,
                () -> RUNNER.postprocessInto(tensor, format.get(), CONFIDENCE, OVERLAP, detections));
    }

    /** The native method called as reflection can call it, with the Java check bypassed. */
    private static int callNative(int classes, int options, float scale, int zeroPoint) throws Throwable {
        FormattedNative.Tensor plain = FormattedNative.Tensor.plain(classes);
        return FormattedNative.call(new FormattedNative.Tensor(plain.buffer(), 1, classes, options, scale, zeroPoint,
                640, 640, 0, 0, 0), FormattedNative.Prototypes.NONE,
                new FormattedNative.Outputs(detections(1), null, null, null));
    }

    @Test
    void theNativeLibraryKnowsTheSameOptionBitsAndClassBound() throws Throwable {
        int[] bits = {OutputFormat.COLUMNS, OutputFormat.WITHOUT_OBJECTNESS, OutputFormat.UINT8, OutputFormat.INT8,
            OutputFormat.BOXES_IN_PIXELS, OutputFormat.OWN_AREA, OutputFormat.CLASS_AGNOSTIC, OutputFormat.END_TO_END};
        int all = 0;
        for (int bit : bits) {
            callNative(5, bit, 1f, 0);
            all |= bit;
        }
        assertEquals(255, all, "eight distinct bits from 1 to 128");
        callNative(TfliteRunner.MAX_CLASSES, 0, 1f, 0);
        assertEquals("options are 0x100; bits 0x100 are unknown",
                assertThrows(IllegalArgumentException.class, () -> callNative(5, 256, 1f, 0)).getMessage());
        assertEquals("options are 0xc; uint8 and int8 both named",
                assertThrows(IllegalArgumentException.class,
                        () -> callNative(5, OutputFormat.UINT8 | OutputFormat.INT8, 1f, 0)).getMessage());
        assertEquals("classes is 2186; 1 to 2185 expected",
                assertThrows(IllegalArgumentException.class,
                        () -> callNative(TfliteRunner.MAX_CLASSES + 1, 0, 1f, 0)).getMessage());
        assertEquals("zero point is 256; 0 to 255 expected",
                assertThrows(IllegalArgumentException.class,
                        () -> callNative(5, OutputFormat.UINT8, 1f, 256)).getMessage());
    }

    static Stream<Arguments> everyFormat() {
        EncodedTensor rows = EncodedTensor.rowsWithObjectness();
        EncodedTensor columns = rows.asColumns().withoutObjectness();
        return Stream.of(
                Arguments.of("rows float32", rows, OutputFormat.rows(25200, 80)),
                Arguments.of("rows uint8", rows.quantized(Element.UINT8, STEP, 0),
                        OutputFormat.rows(25200, 80).uint8(STEP, 0)),
                Arguments.of("columns float32, pixels", columns.inPixels(),
                        OutputFormat.columns(25200, 80).withoutObjectness().boxesInPixels()),
                Arguments.of("columns int8, agnostic, IoU", columns.quantized(Element.INT8, STEP, -128),
                        OutputFormat.columns(25200, 80).withoutObjectness().int8(STEP, -128).classAgnostic()
                                .iou()),
                Arguments.of("rows uint8 without objectness, 640 x 384",
                        rows.withoutObjectness().quantized(Element.UINT8, STEP, 0),
                        OutputFormat.rows(25200, 80).withoutObjectness().uint8(STEP, 0).inputSize(640, 384)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("everyFormat")
    void allocatesNoJavaObjectAfterWarmUp(String name, EncodedTensor encoding, OutputFormat format) {
        ByteBuffer tensor = encoding.encode(scene80()).asReadOnlyBuffer();
        ByteBuffer detections = detections(100);
        com.sun.management.ThreadMXBean threads =
                (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        long thread = Thread.currentThread().getId();
        int calls = 300;
        frameLoop(tensor, format, detections, calls);
        long idle = threads.getThreadAllocatedBytes(thread);
        idle = threads.getThreadAllocatedBytes(thread) - idle;

        long before = threads.getThreadAllocatedBytes(thread);
        long sink = frameLoop(tensor, format, detections, calls);
        long allocated = threads.getThreadAllocatedBytes(thread) - before - idle;

        assertTrue(sink > 0, "detections found");
        assertEquals(0, allocated, "bytes allocated over " + calls + " calls (checksum " + sink + ")");
    }

    private static long frameLoop(ByteBuffer tensor, OutputFormat format, ByteBuffer detections, int calls) {
        long sink = 0;
        for (int call = 0; call < calls; call++) {
            sink += RUNNER.postprocessInto(tensor, format, CONFIDENCE, OVERLAP, detections);
        }
        return sink;
    }
}
