package com.tovu.ai.lumeno.od;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tovu.ai.lumeno.bench.JavaMasks;
import com.tovu.ai.lumeno.bench.SceneFormats;
import com.tovu.ai.lumeno.tensors.AnchorExtras;
import com.tovu.ai.lumeno.tensors.EncodedPrototypes;
import com.tovu.ai.lumeno.tensors.EncodedTensor;
import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import com.tovu.ai.lumeno.tensors.PoseSegScene;
import com.tovu.ai.lumeno.tensors.PoseSegScenes;
import com.tovu.ai.lumeno.tensors.PoseSegShape;
import com.tovu.ai.lumeno.tensors.SceneObject;
import java.lang.management.ManagementFactory;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.Arrays;
import java.util.HashMap;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * postprocessInto with DetectionDetails on the outputs of pose and segmentation networks, in
 * a real JVM: each detection's anchor is the one the scene put its object at, its keypoints
 * are the tensor's scaled as the box is, bit for bit, and its mask is the plain Java
 * computation's (JavaMasks), bit for bit; the masks' rounding and crop on small fixtures; the
 * details follow the rows and stop where either buffer does; no Java allocation per call.
 */
class PoseSegmentationTest {
    private static final TfliteRunner RUNNER = new TfliteRunner();
    private static final float CONFIDENCE = 0.25f;
    private static final float OVERLAP = 0.45f;
    private static final int CAPACITY = 100;
    private static final EncodedTensor ANCHOR_FREE = EncodedTensor.rowsWithObjectness().asColumns().withoutObjectness();
    private static final float SIGNED_STEP = 1f / 127;
    private static final float UNSIGNED_STEP = 2f / 255;
    private static final byte UNTOUCHED = 0x55;

    /**
     * A generated scene in one encoding, called with a format of this input size (which
     * may differ from the scene's: the library scales by what the format says).
     */
    record Case(PoseSegShape shape, int objects, EncodedTensor encoding, EncodedPrototypes prototypes,
            int inputWidth, int inputHeight) {
        PoseSegScene scene() {
            return PoseSegScenes.scene(17, PoseSegScenes.separatedObjects(17, objects, shape), shape);
        }

        OutputFormat format() {
            return SceneFormats.outputFormat(shape, encoding).inputSize(inputWidth, inputHeight);
        }

        DetectionDetails details() {
            return prototypes == null ? DetectionDetails.of(CAPACITY, format())
                    : DetectionDetails.of(CAPACITY, format(), SceneFormats.prototypeFormat(shape, prototypes));
        }

        int valuesPerAnchor() {
            return encoding.valuesPerAnchor(shape.classes(), shape.extras());
        }
    }

    private static Arguments of(String name, PoseSegShape shape, int objects, EncodedTensor encoding,
            EncodedPrototypes prototypes) {
        return of(name, shape, objects, encoding, prototypes, shape.inputSize(), shape.inputSize());
    }

    private static Arguments of(String name, PoseSegShape shape, int objects, EncodedTensor encoding,
            EncodedPrototypes prototypes, int inputWidth, int inputHeight) {
        return Arguments.of(name, new Case(shape, objects, encoding, prototypes, inputWidth, inputHeight));
    }

    static Stream<Arguments> scenes() {
        EncodedTensor int8 = ANCHOR_FREE.quantized(Element.INT8, SIGNED_STEP, 0);
        EncodedTensor uint8 = ANCHOR_FREE.quantized(Element.UINT8, UNSIGNED_STEP, 128);
        EncodedPrototypes channelsLast = EncodedPrototypes.channelsLastFloat32();
        PoseSegShape small = PoseSegShape.segmentation(3).withInputSize(64);
        return Stream.of(
                of("pose 17 x 3, float32 columns", PoseSegShape.pose(), 12, ANCHOR_FREE, null),
                of("pose 17 x 3, int8, input 640 x 384", PoseSegShape.pose(), 12, int8, null, 640, 384),
                of("pose 2 x 3, uint8 rows with objectness", PoseSegShape.pose(2, 3), 8,
                        EncodedTensor.rowsWithObjectness().quantized(Element.UINT8, 1f / 255, 0), null),
                of("pose 24 x 2, boxes in pixels", PoseSegShape.pose(24, 2), 8, ANCHOR_FREE.inPixels(), null),
                of("segmentation, float32, channel-first", PoseSegShape.segmentation(80), 10, ANCHOR_FREE,
                        EncodedPrototypes.channelsFirst()),
                of("segmentation, int8, channel-last", PoseSegShape.segmentation(80), 10, int8,
                        channelsLast.quantized(Element.INT8, SIGNED_STEP, 0)),
                of("segmentation, uint8, input 600 x 600", PoseSegShape.segmentation(4), 10, uint8,
                        EncodedPrototypes.channelsFirst().quantized(Element.UINT8, UNSIGNED_STEP, 128), 600, 600),
                of("segmentation, rows in pixels, channel-last", PoseSegShape.segmentation(4), 6,
                        EncodedTensor.rowsWithObjectness().inPixels(), channelsLast),
                of("segmentation, 64 x 64 input, 16 x 16 prototypes", small, 4, ANCHOR_FREE,
                        EncodedPrototypes.channelsFirst()),
                of("keypoints and masks", new PoseSegShape(640, 1, new AnchorExtras(17, 3, 32), 160), 10,
                        ANCHOR_FREE, channelsLast));
    }

    /** The call's results, the inputs read-only. */
    private record Result(int count, ByteBuffer tensor, ByteBuffer prototypes, ByteBuffer detections,
            DetectionDetails details) {}

    private static Result run(Case c, PoseSegScene scene) {
        ByteBuffer tensor = readOnly(scene.tensor(c.encoding));
        ByteBuffer prototypes = c.prototypes == null ? null : readOnly(scene.prototypeTensor(c.prototypes));
        ByteBuffer detections = detections(CAPACITY);
        DetectionDetails details = c.details();
        fill(details.masks(), UNTOUCHED);
        int count = prototypes == null
                ? RUNNER.postprocessInto(tensor, c.format(), CONFIDENCE, OVERLAP, detections, details)
                : RUNNER.postprocessInto(tensor, prototypes, c.format(), CONFIDENCE, OVERLAP, detections, details);
        return new Result(count, tensor, prototypes, detections, details);
    }

    /** Every object is kept, highest score first, each detection's anchor the object's own. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("scenes")
    void reportsTheAnchorEachObjectWasPutAt(String name, Case c) {
        PoseSegScene scene = c.scene();
        Result result = run(c, scene);

        assertEquals(scene.objects().size(), result.count);
        Map<Integer, SceneObject> objectAt = new HashMap<>();
        for (int i = 0; i < scene.objects().size(); i++) {
            objectAt.put(scene.objectAnchors()[i], scene.objects().get(i));
        }
        for (int i = 0; i < result.count; i++) {
            int at = i * TfliteRunner.DETECTION_BYTES;
            SceneObject object = objectAt.remove(result.details.anchor(i));
            assertTrue(object != null, "detection " + i + " reports anchor " + result.details.anchor(i));
            float centreX = (result.detections.getFloat(at) + result.detections.getFloat(at + 8)) / 2;
            assertEquals(object.centreX() * c.inputWidth, centreX, 0.02f * c.inputWidth, "detection " + i);
            assertEquals(object.classIndex(), result.detections.getFloat(at + 20));
            if (i > 0) {
                assertTrue(result.detections.getFloat(at + 16) <= result.detections.getFloat(at - 8),
                        "scores descend at " + i);
            }
        }
    }

    /** Keypoint x times the input width, y times its height, unless boxes are in pixels; visibility as it stands. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("scenes")
    void keypointsAreTheTensorsScaledAsTheBoxIs(String name, Case c) {
        AnchorExtras extras = c.shape.extras();
        PoseSegScene scene = c.scene();
        Result result = run(c, scene);
        int firstKeypoint = c.valuesPerAnchor() - extras.values();
        float[] scales = c.encoding.pixels() ? new float[] {1f, 1f} : new float[] {c.inputWidth, c.inputHeight};

        assertTrue(result.count > 0);
        for (int i = 0; i < result.count; i++) {
            int anchor = result.details.anchor(i);
            for (int k = 0; k < extras.keypoints(); k++) {
                for (int v = 0; v < extras.keypointValues(); v++) {
                    float stored = c.encoding.read(result.tensor, c.shape.anchors(), c.valuesPerAnchor(), anchor,
                            firstKeypoint + k * extras.keypointValues() + v);
                    float expected = v < 2 ? stored * scales[v] : stored;
                    assertEquals(Float.floatToRawIntBits(expected),
                            Float.floatToRawIntBits(result.details.keypoint(i, k, v)),
                            "detection " + i + ", keypoint " + k + ", value " + v);
                }
            }
        }
    }

    /** Each mask is the plain Java computation's, byte for byte, and shows its object. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("scenes")
    void masksAreThePlainComputationsBitForBit(String name, Case c) {
        if (c.prototypes == null) {
            return;
        }
        PoseSegScene scene = c.scene();
        Result result = run(c, scene);
        int size = c.shape.prototypeSize();
        ByteBuffer expected = ByteBuffer.allocate(result.count * size * size);
        new JavaMasks(new JavaMasks.Inputs(c.encoding, c.shape.anchors(), c.valuesPerAnchor(),
                c.valuesPerAnchor() - c.shape.prototypes(), c.prototypes, c.shape.prototypes(), size, size,
                c.inputWidth, c.inputHeight)).write(result.tensor, result.prototypes, result.detections,
                        result.details.anchors(), result.count, expected);

        assertTrue(result.count > 0);
        for (int i = 0; i < result.count; i++) {
            byte[] mask = new byte[size * size];
            result.details.masks().get(i * mask.length, mask);
            byte[] reference = new byte[mask.length];
            expected.get(i * mask.length, reference);
            assertArrayEquals(reference, mask, "mask of detection " + i);
            int inside = 0;
            for (byte cell : mask) {
                inside += cell;
            }
            assertTrue(inside > 0, "detection " + i + " shows its object");
        }
    }

    /**
     * One detection's mask, of one anchor whose box is given in pixels (centre x, centre y,
     * width, height); the plain Java computation must agree.
     */
    private static byte[] mask(float[] box, float[] coefficients, float[][][] prototypes, int inputWidth,
            int inputHeight) {
        int count = coefficients.length;
        int height = prototypes[0].length;
        int width = prototypes[0][0].length;
        float[][] anchor = new float[1][6 + count];
        System.arraycopy(box, 0, anchor[0], 0, 4);
        anchor[0][4] = 0.9f;
        anchor[0][5] = 0.8f;
        System.arraycopy(coefficients, 0, anchor[0], 6, count);
        EncodedTensor encoding = EncodedTensor.rowsWithObjectness();
        ByteBuffer tensor = encoding.encode(anchor, new AnchorExtras(0, 0, count));
        OutputFormat format = OutputFormat.rows(1, 1).boxesInPixels().inputSize(inputWidth, inputHeight)
                .maskCoefficients(count);
        EncodedPrototypes prototypeEncoding = EncodedPrototypes.channelsFirst();
        ByteBuffer prototypeTensor = prototypeEncoding.encode(prototypes);
        DetectionDetails details = DetectionDetails.of(1, format, PrototypeFormat.channelsFirst(count, height, width));
        fill(details.masks(), UNTOUCHED);
        ByteBuffer detections = detections(1);

        assertEquals(1, RUNNER.postprocessInto(tensor, prototypeTensor, format, CONFIDENCE, OVERLAP, detections,
                details));
        byte[] mask = new byte[height * width];
        details.masks().get(0, mask);
        ByteBuffer reference = ByteBuffer.allocate(mask.length);
        new JavaMasks(new JavaMasks.Inputs(encoding, 1, 6 + count, 6, prototypeEncoding, count, height, width,
                inputWidth, inputHeight)).write(tensor, prototypeTensor, detections, details.anchors(), 1, reference);
        assertArrayEquals(reference.array(), mask, "the plain Java computation");
        return mask;
    }

    private static final float ONE_AND_2_TO_MINUS_11 = 1f + 0x1p-11f;
    private static final float ONE_AND_2_TO_MINUS_12 = 1f + 0x1p-12f;

    /**
     * Cell 0's sum is 0 when taken term after term, each product and sum rounded: 1 + 2^27
     * rounds to 2^27, which the third term cancels (in reverse order 1 survives); and
     * -(1 + 2^-11) + (1 + 2^-12)^2 rounds the product to 1 + 2^-11 (fused, 2^-24 survives).
     * Cell 1's sum is plainly above 0.
     */
    static Stream<Arguments> roundingCases() {
        float big = 0x1p27f;
        return Stream.of(
                Arguments.of("in order of k", new float[] {1f, 1f, 1f},
                        new float[][][] {{{1f, 1f}}, {{big, 0f}}, {{-big, 0f}}}),
                Arguments.of("no fused multiply-add", new float[] {-1f, ONE_AND_2_TO_MINUS_12},
                        new float[][][] {{{ONE_AND_2_TO_MINUS_11, 0f}}, {{ONE_AND_2_TO_MINUS_12, 1f}}}));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("roundingCases")
    void maskSumsRoundEachProductAndSumInOrder(String name, float[] coefficients, float[][][] prototypes) {
        // The box covers both cells: input 2 x 1, prototypes 1 x 2.
        assertArrayEquals(new byte[] {0, 1}, mask(new float[] {1f, 0.5f, 2f, 1f}, coefficients, prototypes, 2, 1));
    }

    /**
     * Prototypes above 0 everywhere: the mask is the box scaled to the grid, x by the
     * prototypes' width over the input width, y by height over height, a cell inside when
     * x1' <= column < x2' and y1' <= row < y2'.
     */
    static Stream<Arguments> cropCases() {
        return Stream.of(
                // x by 8 / 64, y by 8 / 32: columns 2 to 4 from 16 / 8 <= c < 40 / 8, rows 2 to 4 from 8 / 4 <= r < 20 / 4.
                Arguments.of("edges on cell boundaries", new float[] {28f, 14f, 24f, 12f}, 64, 32, 8, 2, 4, 2, 4),
                Arguments.of("edges inside cells", new float[] {29f, 15f, 24f, 12f}, 64, 32, 8, 3, 5, 3, 5),
                Arguments.of("box past the input", new float[] {32f, 16f, 96f, 48f}, 64, 32, 8, 0, 7, 0, 7),
                Arguments.of("box outside the input", new float[] {-100f, 16f, 50f, 8f}, 64, 32, 8, 0, -1, 0, -1),
                // 11.25 * (160 / 600) rounds to 3.0000002, so column 3 is out and 11 in; 11.25 * 160 / 600 is 3.
                Arguments.of("scale rounded first", new float[] {26.25f, 26.25f, 30f, 30f}, 600, 600, 160, 4, 11, 4,
                        11));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cropCases")
    void masksCropToTheBoxScaledToTheGrid(String name, float[] box, int inputWidth, int inputHeight, int grid,
            int firstColumn, int lastColumn, int firstRow, int lastRow) {
        float[][][] everywhere = new float[1][grid][grid];
        for (float[] row : everywhere[0]) {
            Arrays.fill(row, 0.5f);
        }
        byte[] mask = mask(box, new float[] {1f}, everywhere, inputWidth, inputHeight);
        for (int r = 0; r < grid; r++) {
            for (int column = 0; column < grid; column++) {
                boolean inside = firstColumn <= column && column <= lastColumn && firstRow <= r && r <= lastRow;
                assertEquals(inside ? 1 : 0, mask[r * grid + column], "row " + r + ", column " + column);
            }
        }
        if (name.equals("scale rounded first")) {
            assertNotEquals(Math.ceil(11.25f * 160f / 600f), Math.ceil(11.25f * (160f / 600f)), "the fixture");
        }
    }

    /**
     * Two equal scores, apart: the earlier anchor leads the rows, and the details follow
     * the rows: each detection's anchor and keypoints are its own.
     */
    @Test
    void detailsFollowTheRowsAndTheEarlierOfEqualScoresLeads() {
        float[][] anchors = {
            {0.75f, 0.5f, 0.1f, 0.1f, 0.9f, 0.8f, 0.7f, 0.5f, 0.25f},
            {0.25f, 0.5f, 0.1f, 0.1f, 0.9f, 0.8f, 0.2f, 0.5f, 0.75f},
        };
        ByteBuffer tensor = EncodedTensor.rowsWithObjectness().encode(anchors, new AnchorExtras(1, 3, 0));
        OutputFormat format = OutputFormat.rows(2, 1).keypoints(1, 3);
        DetectionDetails details = DetectionDetails.of(2, format);
        ByteBuffer detections = detections(2);

        assertEquals(2, RUNNER.postprocessInto(tensor, format, CONFIDENCE, OVERLAP, detections, details));
        assertEquals(0, details.anchor(0));
        assertEquals(1, details.anchor(1));
        assertEquals(0.7f * 640, details.keypoint(0, 0, 0));
        assertEquals(0.2f * 640, details.keypoint(1, 0, 0));
        assertEquals(0.75f, details.keypoint(1, 0, 2));
    }

    /**
     * Details are written for min(N, rows written, capacity) detections; the rest of their
     * buffers stays as it was.
     */
    @ParameterizedTest(name = "rows {0}, details {1}")
    @MethodSource("capacities")
    void detailsStopWhereTheRowsOrTheirCapacityStop(int rows, int capacity) {
        Case c = new Case(new PoseSegShape(640, 1, new AnchorExtras(17, 3, 32), 160), 10, ANCHOR_FREE,
                EncodedPrototypes.channelsFirst(), 640, 640);
        PoseSegScene scene = c.scene();
        Result full = run(c, scene);
        DetectionDetails details = DetectionDetails.of(capacity, c.format(), full.details.prototypes());
        for (ByteBuffer buffer : new ByteBuffer[] {details.anchors(), details.keypoints(), details.masks()}) {
            fill(buffer, UNTOUCHED);
        }

        int count = RUNNER.postprocessInto(full.tensor, full.prototypes, c.format(), CONFIDENCE, OVERLAP,
                detections(rows), details);

        assertEquals(full.count, count);
        int written = Math.min(rows, capacity);
        int keypointBytes = 17 * 3 * Float.BYTES;
        int maskBytes = 160 * 160;
        assertSplit(full.details.anchors(), details.anchors(), written * Integer.BYTES);
        assertSplit(full.details.keypoints(), details.keypoints(), written * keypointBytes);
        assertSplit(full.details.masks(), details.masks(), written * maskBytes);
    }

    static Stream<Arguments> capacities() {
        return Stream.of(Arguments.of(3, 10), Arguments.of(10, 4));
    }

    /** The first {@code written} bytes are those of the full call; every later one untouched. */
    private static void assertSplit(ByteBuffer full, ByteBuffer actual, int written) {
        for (int i = 0; i < actual.capacity(); i++) {
            assertEquals(i < written ? full.get(i) : UNTOUCHED, actual.get(i), "byte " + i);
        }
    }

    static Stream<Arguments> frameLoops() {
        return scenes().filter(arguments -> {
            String name = (String) arguments.get()[0];
            return name.startsWith("pose 17 x 3, float32") || name.startsWith("segmentation, float32")
                    || name.startsWith("segmentation, int8");
        });
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("frameLoops")
    void allocatesNoJavaObjectAfterWarmUp(String name, Case c) {
        PoseSegScene scene = c.scene();
        ByteBuffer tensor = readOnly(scene.tensor(c.encoding));
        ByteBuffer prototypes = c.prototypes == null ? null : readOnly(scene.prototypeTensor(c.prototypes));
        ByteBuffer detections = detections(CAPACITY);
        OutputFormat format = c.format();
        DetectionDetails details = c.details();
        com.sun.management.ThreadMXBean threads =
                (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        long thread = Thread.currentThread().getId();
        int calls = 200;
        frameLoop(tensor, prototypes, format, detections, details, calls);
        long idle = threads.getThreadAllocatedBytes(thread);
        idle = threads.getThreadAllocatedBytes(thread) - idle;

        long before = threads.getThreadAllocatedBytes(thread);
        long sink = frameLoop(tensor, prototypes, format, detections, details, calls);
        long allocated = threads.getThreadAllocatedBytes(thread) - before - idle;

        assertTrue(sink > 0, "detections found");
        assertEquals(0, allocated, "bytes allocated over " + calls + " calls (checksum " + sink + ")");
    }

    private static long frameLoop(ByteBuffer tensor, ByteBuffer prototypes, OutputFormat format,
            ByteBuffer detections, DetectionDetails details, int calls) {
        long sink = 0;
        for (int call = 0; call < calls; call++) {
            sink += prototypes == null
                    ? RUNNER.postprocessInto(tensor, format, CONFIDENCE, OVERLAP, detections, details)
                    : RUNNER.postprocessInto(tensor, prototypes, format, CONFIDENCE, OVERLAP, detections, details);
            sink += details.anchor(0);
        }
        return sink;
    }

    /** A read-only view, in the order the encodings wrote (a view starts big-endian). */
    private static ByteBuffer readOnly(ByteBuffer buffer) {
        return buffer.asReadOnlyBuffer().order(ByteOrder.nativeOrder());
    }

    static ByteBuffer detections(int rows) {
        return ByteBuffer.allocateDirect(rows * TfliteRunner.DETECTION_BYTES).order(ByteOrder.nativeOrder());
    }

    static void fill(ByteBuffer buffer, byte value) {
        for (int i = 0; i < buffer.capacity(); i++) {
            buffer.put(i, value);
        }
    }
}
