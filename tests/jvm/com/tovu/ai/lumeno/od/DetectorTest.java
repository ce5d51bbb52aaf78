package com.tovu.ai.lumeno.od;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tovu.ai.lumeno.bench.SceneFormats;
import com.tovu.ai.lumeno.tensors.EncodedPrototypes;
import com.tovu.ai.lumeno.tensors.EncodedTensor;
import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import com.tovu.ai.lumeno.tensors.PoseSegScene;
import com.tovu.ai.lumeno.tensors.PoseSegScenes;
import com.tovu.ai.lumeno.tensors.PoseSegShape;
import com.tovu.ai.lumeno.tensors.TensorBuffers;
import com.tovu.ai.lumeno.tensors.TensorGenerator;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.IntBuffer;
import java.util.function.UnaryOperator;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The detector in a real JVM: without a geometry, its detections, anchors, keypoints and
 * masks are those of postprocessInto with details, bit for bit; the cap gives the first
 * detections of the uncapped run; boxes and keypoints are mapped into the frame in float32 by
 * each pad choice; set-ups and records that do not fit are refused, nothing written.
 */
class DetectorTest {
    private static final TfliteRunner RUNNER = new TfliteRunner();
    private static final EncodedTensor ANCHOR_FREE = EncodedTensor.rowsWithObjectness().asColumns().withoutObjectness();

    /** A tensor, its format, and the prototypes when it has masks. */
    record Scene(OutputFormat format, ByteBuffer tensor, PrototypeFormat prototypeFormat, ByteBuffer prototypes) {
        DetectorOptions options(SuppressionSettings settings) {
            DetectorOptions options = DetectorOptions.of(format).suppression(settings);
            return prototypeFormat == null ? options
                    : options.prototypes(prototypeFormat, DetectorOptions.MaskSize.GRID);
        }

        int run(Detector detector, Detections results) {
            return prototypes == null ? detector.detect(tensor, results)
                    : detector.detect(tensor, prototypes, results);
        }
    }

    private static Scene detection() {
        return new Scene(OutputFormat.rows(Tensors.ROWS, 5),
                TensorBuffers.direct(TensorGenerator.scene(5, TensorGenerator.randomObjects(5, 60))), null, null);
    }

    private static Scene generated(PoseSegShape shape, int objects, EncodedTensor encoding,
            EncodedPrototypes prototypes) {
        PoseSegScene scene = PoseSegScenes.scene(17, PoseSegScenes.separatedObjects(17, objects, shape), shape);
        return new Scene(SceneFormats.outputFormat(shape, encoding), scene.tensor(encoding),
                prototypes == null ? null : SceneFormats.prototypeFormat(shape, prototypes),
                prototypes == null ? null : scene.prototypeTensor(prototypes));
    }

    static Stream<Arguments> scenes() {
        EncodedTensor int8 = ANCHOR_FREE.quantized(Element.INT8, 1f / 127, 0);
        return Stream.of(
                Arguments.of("detection rows with objectness", detection()),
                Arguments.of("pose 17 x 3, float32 columns", generated(PoseSegShape.pose(), 12, ANCHOR_FREE, null)),
                Arguments.of("pose 24 x 2, boxes in pixels",
                        generated(PoseSegShape.pose(24, 2), 8, ANCHOR_FREE.inPixels(), null)),
                Arguments.of("segmentation, int8, channel-last", generated(PoseSegShape.segmentation(80), 10, int8,
                        EncodedPrototypes.channelsLastFloat32().quantized(Element.INT8, 1f / 127, 0))),
                Arguments.of("segmentation, float32, channel-first", generated(PoseSegShape.segmentation(4), 10,
                        ANCHOR_FREE, EncodedPrototypes.channelsFirst())));
    }

    static Stream<Arguments> scenesAndRules() {
        return scenes().flatMap(scene -> Stream.of(
                Arguments.of(scene.get()[0] + ", IoU by class", scene.get()[1], false, false),
                Arguments.of(scene.get()[0] + ", own area, class-agnostic", scene.get()[1], true, true)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("scenesAndRules")
    void equalsTheOutputFormatPathBitForBit(String name, Scene scene, boolean ownArea, boolean agnostic) {
        int capacity = SuppressionSettings.DEFAULT_MAX_DETECTIONS;
        SuppressionSettings settings = SuppressionSettings.of(0.25f, 0.45f);
        OutputFormat formatWithRules = scene.format;
        if (ownArea) {
            settings = settings.ownAreaOverlap();
            formatWithRules = formatWithRules.ownAreaOverlap();
        }
        if (agnostic) {
            settings = settings.classAgnostic();
            formatWithRules = formatWithRules.classAgnostic();
        }
        Detector detector = Detector.create(scene.options(settings));
        Detections results = detector.newResults();
        int count = scene.run(detector, results);

        ByteBuffer rows = ByteBuffer.allocateDirect(capacity * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        DetectionDetails details = scene.prototypes == null ? DetectionDetails.of(capacity, formatWithRules)
                : DetectionDetails.of(capacity, formatWithRules, scene.prototypeFormat);
        int expected = scene.prototypes == null
                ? RUNNER.postprocessInto(scene.tensor, formatWithRules, 0.25f, 0.45f, rows, details)
                : RUNNER.postprocessInto(scene.tensor, scene.prototypes, formatWithRules, 0.25f, 0.45f, rows,
                        details);

        assertTrue(count > 0);
        assertEquals(Math.min(expected, capacity), count);
        for (int i = 0; i < count; i++) {
            int at = i * TfliteRunner.DETECTION_BYTES;
            assertArrayEquals(new int[] {bits(rows.getFloat(at)), bits(rows.getFloat(at + 4)),
                    bits(rows.getFloat(at + 8)), bits(rows.getFloat(at + 12)), bits(rows.getFloat(at + 16)),
                    (int) rows.getFloat(at + 20), details.anchor(i)}, row(results, i), "detection " + i);
            for (int k = 0; k < results.keypointCount(); k++) {
                assertEquals(bits(details.keypoint(i, k, 0)), bits(results.keypointX(i, k)));
                assertEquals(bits(details.keypoint(i, k, 1)), bits(results.keypointY(i, k)));
            }
            if (scene.prototypes != null) {
                assertMaskIsTheGrids(results, i, details);
            }
        }
    }

    private static void assertMaskIsTheGrids(Detections results, int i, DetectionDetails details) {
        int width = results.maskPlaneWidth();
        assertTrue(results.hasMask(i));
        byte[] row = new byte[width + 1];
        for (int y = 0; y < results.maskPlaneHeight(); y++) {
            boolean inWindow = y >= results.maskTop(i) && y < results.maskTop(i) + results.maskHeight(i);
            if (inWindow) {
                results.maskRow(i, y, row, 1);
            }
            for (int x = 0; x < width; x++) {
                boolean grid = details.maskCell(i, y, x);
                assertEquals(grid, results.maskPixel(i, x, y), "detection " + i + " at " + x + ", " + y);
                if (inWindow && x >= results.maskLeft(i) && x < results.maskLeft(i) + results.maskWidth(i)) {
                    assertEquals(grid ? 1 : 0, row[1 + x - results.maskLeft(i)]);
                }
            }
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("scenes")
    void theCapGivesTheFirstOfTheUncappedDetections(String name, Scene scene) {
        for (boolean agnostic : new boolean[] {false, true}) {
            SuppressionSettings settings = SuppressionSettings.of(0.25, 0.45);
            settings = agnostic ? settings.classAgnostic() : settings;
            DetectorOptions uncappedOptions = scene.options(settings.maxDetections(SuppressionSettings.MAX_DETECTIONS));
            Detector all = Detector.create(scene.prototypes == null ? uncappedOptions
                    : uncappedOptions.maskMemory(1 << 24));
            Detections uncapped = all.newResults();
            int count = scene.run(all, uncapped);
            assertTrue(count > 3, "detections " + count);
            for (int cap : new int[] {1, 2, count / 2, count - 1, count, count + 1}) {
                Detector capped = Detector.create(scene.options(settings.maxDetections(cap)));
                Detections results = capped.newResults();
                assertEquals(Math.min(cap, count), scene.run(capped, results), "cap " + cap);
                for (int i = 0; i < results.count(); i++) {
                    assertArrayEquals(row(uncapped, i), row(results, i), "cap " + cap + ", detection " + i);
                }
            }
        }
    }

    /** How each pad choice maps boxes and keypoints: the pad of each. */
    static Stream<Arguments> mappings() {
        // 561 rows at r = 0.64 give 359, so the half margin is 140.5 and the placed pad 140.
        FrameGeometry fractional = FrameGeometry.letterbox(1000, 561, 640, 640);
        FrameGeometry turned = FrameGeometry.letterbox(561, 1000, 640, 640).rotated(90);
        FrameGeometry stretched = FrameGeometry.stretch(1280, 720, 640, 640);
        return Stream.of(
                Arguments.of("whole-pixel pads", fractional, DetectorOptions.Pads.WHOLE_PIXEL, false, false),
                Arguments.of("anchor-free family", fractional, DetectorOptions.Pads.ANCHOR_FREE_FAMILY, false, true),
                Arguments.of("anchor-based family", fractional, DetectorOptions.Pads.ANCHOR_BASED_FAMILY, true, true),
                Arguments.of("rotated a quarter", turned, DetectorOptions.Pads.ANCHOR_FREE_FAMILY, false, true),
                Arguments.of("stretched", stretched, DetectorOptions.Pads.WHOLE_PIXEL, false, false));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("mappings")
    void mapsIntoTheFrameInFloat32(String name, FrameGeometry geometry, DetectorOptions.Pads pads,
            boolean fractionalBoxes, boolean fractionalKeypoints) {
        Scene scene = generated(PoseSegShape.pose(), 12, ANCHOR_FREE, null);
        Scene boxes = detection();
        for (Scene s : new Scene[] {scene, boxes}) {
            SuppressionSettings settings = SuppressionSettings.of(0.25, 0.45);
            Detector inInput = Detector.create(s.options(settings));
            Detector inFrame = Detector.create(s.options(settings).geometry(geometry).pads(pads));
            Detections input = inInput.newResults();
            Detections frame = inFrame.newResults();
            int count = s.run(inInput, input);
            assertEquals(count, s.run(inFrame, frame));

            UnaryOperator<Float> boxX = x -> mapped(x, pad(geometry, fractionalBoxes, true),
                    (float) geometry.gainX(), geometry.uprightWidth());
            UnaryOperator<Float> boxY = y -> mapped(y, pad(geometry, fractionalBoxes, false),
                    (float) geometry.gainY(), geometry.uprightHeight());
            UnaryOperator<Float> pointX = x -> mapped(x, pad(geometry, fractionalKeypoints, true),
                    (float) geometry.gainX(), geometry.uprightWidth());
            UnaryOperator<Float> pointY = y -> mapped(y, pad(geometry, fractionalKeypoints, false),
                    (float) geometry.gainY(), geometry.uprightHeight());
            for (int i = 0; i < count; i++) {
                int[] expected = row(input, i);
                expected[0] = bits(boxX.apply(input.left(i)));
                expected[1] = bits(boxY.apply(input.top(i)));
                expected[2] = bits(boxX.apply(input.right(i)));
                expected[3] = bits(boxY.apply(input.bottom(i)));
                assertArrayEquals(expected, row(frame, i), "detection " + i);
                for (int k = 0; k < input.keypointCount(); k++) {
                    assertEquals(bits(pointX.apply(input.keypointX(i, k))), bits(frame.keypointX(i, k)));
                    assertEquals(bits(pointY.apply(input.keypointY(i, k))), bits(frame.keypointY(i, k)));
                    assertEquals(bits(input.keypointVisibility(i, k)), bits(frame.keypointVisibility(i, k)));
                }
            }
        }
    }

    private static float pad(FrameGeometry geometry, boolean fractional, boolean x) {
        if (fractional) {
            return (float) (x ? geometry.centreX() : geometry.centreY());
        }
        return x ? geometry.padLeft() : geometry.padTop();
    }

    private static float mapped(float value, float pad, float gain, int limit) {
        float v = (value - pad) / gain;
        return Math.min(Math.max(v, 0f), limit);
    }

    /** The fixture's numbers: a fractional pad and a clip at each edge. */
    @Test
    void mapsAFixtureAsWrittenOut() {
        FrameGeometry geometry = FrameGeometry.letterbox(1000, 561, 640, 640);
        assertEquals(140, geometry.padTop());
        assertEquals(140.5, geometry.centreY());
        ByteBuffer tensor = ByteBuffer.allocateDirect(6 * 4).order(ByteOrder.nativeOrder());
        // One anchor, rows in pixels: centre (320, 300), 660 x 40, objectness 1, score 1.
        tensor.putFloat(320).putFloat(300).putFloat(660).putFloat(40).putFloat(1).putFloat(1);
        OutputFormat format = OutputFormat.rows(1, 1).boxesInPixels();
        for (DetectorOptions.Pads pads : DetectorOptions.Pads.values()) {
            Detector detector = Detector.create(DetectorOptions.of(format).geometry(geometry).pads(pads));
            Detections results = detector.newResults();
            assertEquals(1, detector.detect(tensor, results));
            float pad = pads == DetectorOptions.Pads.ANCHOR_BASED_FAMILY ? 140.5f : 140f;
            assertArrayEquals(new float[] {0f, (280f - pad) / 0.64f, 1000f, (320f - pad) / 0.64f},
                    new float[] {results.left(0), results.top(0), results.right(0), results.bottom(0)}, 0f,
                    pads.toString());
        }
    }

    static Stream<Arguments> refusedSetUps() {
        OutputFormat format = OutputFormat.columns(8400, 80).withoutObjectness();
        OutputFormat masks = format.maskCoefficients(32);
        PrototypeFormat prototypes = PrototypeFormat.channelsFirst(32, 160, 160);
        return Stream.of(
                Arguments.of(DetectorOptions.of(format.classAgnostic()),
                        "the format sets classAgnostic(); set it on the SuppressionSettings"),
                Arguments.of(DetectorOptions.of(format.ownAreaOverlap()),
                        "the format sets ownAreaOverlap(); set it on the SuppressionSettings"),
                Arguments.of(DetectorOptions.of(format).geometry(FrameGeometry.letterbox(1920, 1080, 320, 320)),
                        "the geometry's input is 320 x 320; the format's is 640 x 640"),
                Arguments.of(DetectorOptions.of(format).prototypes(prototypes, DetectorOptions.MaskSize.GRID),
                        "prototypes are given; the format has no mask coefficients"),
                Arguments.of(DetectorOptions.of(format.maskCoefficients(16))
                        .prototypes(prototypes, DetectorOptions.MaskSize.GRID),
                        "the format has 16 mask coefficients; the prototypes are 32"),
                Arguments.of(DetectorOptions.of(masks).prototypes(prototypes, DetectorOptions.MaskSize.FRAME),
                        "masks at the frame size need a geometry"),
                Arguments.of(DetectorOptions.of(masks).prototypes(prototypes, DetectorOptions.MaskSize.GRID)
                        .maskMemory(3_000_000_000L),
                        "the results take 3000014400 bytes; a ByteBuffer holds at most 2147483647"));
    }

    @ParameterizedTest
    @MethodSource("refusedSetUps")
    void refusesSetUpsThatDoNotFit(DetectorOptions options, String message) {
        assertEquals(message, assertThrows(IllegalArgumentException.class, () -> Detector.create(options)).getMessage());
    }

    @Test
    void refusesSettingsNamingTheNumbers() {
        assertEquals("confidence is NaN; a finite value expected", assertThrows(IllegalArgumentException.class,
                () -> SuppressionSettings.of(Double.NaN, 0.5)).getMessage());
        assertEquals("overlap is 1.5; 0 to 1 expected", assertThrows(IllegalArgumentException.class,
                () -> SuppressionSettings.of(0.25, 1.5)).getMessage());
        assertEquals("max detections is 0; 1 to 100000 expected", assertThrows(IllegalArgumentException.class,
                () -> SuppressionSettings.of(0.25, 0.5).maxDetections(0)).getMessage());
        assertEquals("class offset is 0.0; a finite value above 0 expected", assertThrows(
                IllegalArgumentException.class, () -> SuppressionSettings.of(0.25, 0.5).classOffset(0f)).getMessage());
    }

    /** A record word changed, as reflection can, and the message that names it. */
    static Stream<Arguments> malformedRecords() {
        int layout = Detector.LAYOUT_WORD;
        return Stream.of(
                Arguments.of(0, 53, "malformed set-up record: the set-up record says 53 words; 52 expected"),
                Arguments.of(Detector.FORMAT_WORD, 0, "malformed set-up record: anchors is 0; at least 1 expected"),
                Arguments.of(Detector.FORMAT_WORD + 2, OutputFormat.CLASS_AGNOSTIC,
                        "malformed set-up record: format options are 0x40; the suppression settings hold the rule and grouping"),
                Arguments.of(Detector.SUPPRESSION_WORD + 4, 128,
                        "malformed set-up record: suppression options are 0x80; bits 0x80 are unknown"),
                Arguments.of(Detector.SUPPRESSION_WORD + 4, 2 << SuppressionSettings.RULE_SHIFT,
                        "malformed set-up record: overlap rule is 2; 0 to 1 expected"),
                Arguments.of(Detector.SUPPRESSION_WORD + 4, 1,
                        "malformed set-up record: suppression options are 0x1; bits 0x1 are unknown"),
                Arguments.of(Detector.SUPPRESSION_WORD + 6, 0,
                        "malformed set-up record: max detections is 0; 1 to 100000 expected"),
                Arguments.of(Detector.PADS_WORD, 3, "malformed set-up record: pads is 3; 0 to 2 expected"),
                Arguments.of(Detector.GEOMETRY_WORD + 2, 45,
                        "malformed set-up record: rotation is 45; 0, 90, 180 or 270 expected"),
                Arguments.of(Detector.MASK_SIZE_WORD, 3, "malformed set-up record: mask size is 3; 0 to 2 expected"),
                Arguments.of(layout + 1, 4, "malformed set-up record: results anchors start at byte 4; at least 24 expected"),
                Arguments.of(layout + 6, 10, "malformed set-up record: results take 10 bytes; at least 60 expected"),
                // 2^29 keypoints of 3 floats take more bytes than 32 bits count.
                Arguments.of(Detector.FORMAT_WORD + 7, 1 << 29,
                        "malformed set-up record: results mask windows start at byte 40; at least 6442450972 expected"));
    }

    @ParameterizedTest
    @MethodSource("malformedRecords")
    void refusesAMalformedRecordBeforeWritingAnything(int word, int value, String message) {
        ByteBuffer tensor = ByteBuffer.allocateDirect(9 * 4).order(ByteOrder.nativeOrder());
        tensor.putFloat(0, 0.5f).putFloat(8, 0.1f).putFloat(12, 0.1f).putFloat(16, 1f).putFloat(20, 1f);
        Detector detector = Detector.create(DetectorOptions.of(OutputFormat.rows(1, 1).keypoints(1, 3))
                .suppression(SuppressionSettings.of(0.25, 0.45).maxDetections(1))
                .geometry(FrameGeometry.letterbox(640, 480, 640, 640)));
        Detections results = detector.newResults();
        IntBuffer words = detector.record().asIntBuffer();
        words.put(word, value);
        for (int i = 0; i < results.memory.capacity(); i++) {
            results.memory.put(i, (byte) 0x55);
        }

        Tensors.assertRefusedUntouched(tensor, results.memory, IllegalArgumentException.class, message,
                () -> detector.detect(tensor, results));
    }

    @Test
    void refusesBuffersNamingThem() {
        Detector detector = Detector.create(DetectorOptions.of(OutputFormat.rows(2, 1)));
        Detections results = detector.newResults();
        Detections others = Detector.create(DetectorOptions.of(OutputFormat.rows(2, 1))).newResults();
        ByteBuffer tensor = ByteBuffer.allocateDirect(2 * 6 * 4);
        assertEquals("the results belong to another detector", assertThrows(IllegalArgumentException.class,
                () -> detector.detect(tensor, others)).getMessage());
        assertEquals("tensor buffer has 47 bytes; 2 anchors of 6 float32 values need 48",
                assertThrows(IllegalArgumentException.class,
                        () -> detector.detect(ByteBuffer.allocateDirect(47), results)).getMessage());
        assertEquals("this detector has no masks", assertThrows(IllegalArgumentException.class,
                () -> detector.detect(tensor, tensor, results)).getMessage());
        assertEquals("tensor is null", assertThrows(NullPointerException.class,
                () -> detector.detect(null, results)).getMessage());
        assertEquals("detection 0 of 0", assertThrows(IndexOutOfBoundsException.class,
                () -> results.left(0)).getMessage());
    }

    /** The overlay is the blend of each inside pixel, lowest score first, worked out here pixel by pixel. */
    @Test
    void overlaysTheMasksLowestScoreFirst() {
        Scene scene = generated(PoseSegShape.segmentation(4), 10, ANCHOR_FREE, EncodedPrototypes.channelsFirst());
        FrameGeometry geometry = FrameGeometry.letterbox(800, 500, 640, 640);
        Detector detector = Detector.create(DetectorOptions.of(scene.format).geometry(geometry)
                .prototypes(scene.prototypeFormat, DetectorOptions.MaskSize.FRAME));
        Detections results = detector.newResults();
        int count = detector.detect(scene.tensor, scene.prototypes, results);
        assertTrue(count > 1);
        int[] colours = {0x80ff0000, 0xc000ff00, 0x400000ff};
        ByteBuffer picture = ByteBuffer.allocateDirect(800 * 500 * 4);
        for (int i = 0; i < picture.capacity(); i++) {
            picture.put(i, (byte) (i * 7));
        }
        byte[] expected = Tensors.contents(picture);
        int inside = 0;
        for (int i = count - 1; i >= 0; i--) {
            int colour = colours[results.classIndex(i) % colours.length];
            int alpha = colour >>> 24;
            for (int y = 0; y < 500; y++) {
                for (int x = 0; x < 800; x++) {
                    if (results.maskPixel(i, x, y)) {
                        inside++;
                        int at = (y * 800 + x) * 4;
                        for (int c = 0; c < 3; c++) {
                            int tint = (colour >>> (16 - 8 * c)) & 0xff;
                            expected[at + c] = (byte) ((tint * alpha + (expected[at + c] & 0xff) * (255 - alpha) + 127) / 255);
                        }
                    }
                }
            }
        }
        detector.overlayMasks(results, colours, picture);

        assertTrue(inside > 1000, "inside pixels " + inside);
        assertArrayEquals(expected, Tensors.contents(picture));
        assertEquals("picture buffer has 100 bytes; 800 x 500 ARGB_8888 pixels need 1600000",
                assertThrows(IllegalArgumentException.class,
                        () -> detector.overlayMasks(results, colours, ByteBuffer.allocateDirect(100))).getMessage());
    }

    private static int bits(float value) {
        return Float.floatToRawIntBits(value);
    }

    private static int[] row(Detections results, int i) {
        return new int[] {bits(results.left(i)), bits(results.top(i)), bits(results.right(i)),
                bits(results.bottom(i)), bits(results.score(i)), results.classIndex(i), results.anchor(i)};
    }
}
