package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tovu.ai.lumeno.od.DetectionDetails;
import com.tovu.ai.lumeno.od.Detections;
import com.tovu.ai.lumeno.od.Detector;
import com.tovu.ai.lumeno.od.DetectorOptions;
import com.tovu.ai.lumeno.od.FrameGeometry;
import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.od.PrototypeFormat;
import com.tovu.ai.lumeno.od.SuppressionSettings;
import com.tovu.ai.lumeno.od.TfliteRunner;
import com.tovu.ai.lumeno.tensors.AnchorExtras;
import com.tovu.ai.lumeno.tensors.EncodedPrototypes;
import com.tovu.ai.lumeno.tensors.EncodedTensor;
import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import com.tovu.ai.lumeno.tensors.PoseSegScene;
import com.tovu.ai.lumeno.tensors.PoseSegScenes;
import com.tovu.ai.lumeno.tensors.PoseSegShape;
import com.tovu.ai.lumeno.tensors.SceneObject;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Pose and segmentation outputs made by the generator, saved as .npy files and run through
 * the whole command: the JSON gives each detection the anchor its object was put at, the
 * keypoints of that anchor and the mask the library computes, run-length encoded.
 */
class PoseSegmentationCommandTest {
    private static final float CONF = 0.25f;
    private static final float OVERLAP = 0.45f;
    private static final int CAPACITY = 100;

    @TempDir
    Path directory;

    // The usual exports: PyTorch and ONNX give value after value with boxes (and keypoints) in
    // pixels; some give anchor after anchor with objectness, in units of the input.
    static Stream<Arguments> poseNetworks() {
        EncodedTensor pytorch = EncodedTensor.rowsWithObjectness().asColumns().withoutObjectness().inPixels();
        return Stream.of(
                Arguments.of("17x3, columns, pixels", PoseSegShape.pose(), pytorch,
                        "--layout columns --no-objectness --pixels --keypoints 17x3"),
                Arguments.of("17x2, rows, units", PoseSegShape.pose(17, 2), EncodedTensor.rowsWithObjectness(),
                        "--keypoints 17x2"),
                Arguments.of("21x3, columns, pixels", PoseSegShape.pose(21, 3), pytorch,
                        "--keypoints=21x3 --layout columns --no-objectness --pixels"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("poseNetworks")
    void poseJsonGivesEachDetectionItsAnchorAndItsKeypoints(String name, PoseSegShape shape, EncodedTensor encoding,
            String options) throws IOException {
        PoseSegScene scene = PoseSegScenes.scene(7, PoseSegScenes.separatedObjects(7, 3, shape), shape);
        Path tensor = write("pose.npy", scene.tensor(encoding), tensorShape(encoding, shape));
        List<String> detections = detectionsOf(run(options + " --json " + tensor));

        List<Integer> objectAnchors = Arrays.stream(scene.objectAnchors()).boxed().sorted().toList();
        assertEquals(objectAnchors, detections.stream().map(PoseSegmentationCommandTest::anchor).sorted().toList());
        int valuesEach = shape.extras().keypointValues();
        for (String detection : detections) {
            int anchor = anchor(detection);
            List<String> expected = new ArrayList<>();
            for (int k = 0; k < shape.extras().keypoints(); k++) {
                // x and y in input pixels (the scene's units times the input), a visibility as it stands.
                float[] keypoint = new float[valuesEach];
                for (int v = 0; v < valuesEach; v++) {
                    float value = scene.extra(anchor, k * valuesEach + v);
                    keypoint[v] = v < 2 ? value * shape.inputSize() : value;
                }
                expected.add(json(keypoint));
            }
            assertEquals("[" + String.join(", ", expected) + "]", keypoints(detection), detection);
        }
    }

    // PyTorch and ONNX give float32 prototypes channel-first; TFLite gives them channel-last, here
    // quantized. The layout is inferred from the shape in both.
    static Stream<Arguments> segmentationNetworks() {
        // Value after value, no objectness, float32, at 320 input: in pixels, and in units.
        EncodedTensor pixels = new EncodedTensor(true, false, Element.FLOAT32, 1f, 0, true, 320);
        EncodedTensor columns = new EncodedTensor(true, false, Element.FLOAT32, 1f, 0, false, 320);
        return Stream.of(
                Arguments.of("PyTorch", pixels, EncodedPrototypes.channelsFirst(),
                        "--pixels", PrototypeFormat.channelsFirst(32, 80, 80)),
                Arguments.of("TFLite", columns, EncodedPrototypes.channelsLastFloat32().quantized(Element.INT8,
                        0.0078125f, 0), "--prototype-scale 0.0078125 --prototype-zero-point 0",
                        PrototypeFormat.channelsLast(32, 80, 80).int8(0.0078125f, 0)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("segmentationNetworks")
    void segmentationJsonGivesEachDetectionTheLibrarysMaskAsRuns(String name, EncodedTensor encoding,
            EncodedPrototypes prototypeEncoding, String options, PrototypeFormat prototypeFormat) throws IOException {
        PoseSegShape shape = PoseSegShape.segmentation(3).withInputSize(320);
        PoseSegScene scene = PoseSegScenes.scene(11, PoseSegScenes.separatedObjects(11, 3, shape), shape);
        ByteBuffer tensorValues = scene.tensor(encoding);
        ByteBuffer prototypeValues = scene.prototypeTensor(prototypeEncoding);
        Path tensor = write("seg.npy", tensorValues, tensorShape(encoding, shape));
        String prototypeShape = prototypeEncoding.channelsLast() ? "(1, 80, 80, 32)" : "(1, 32, 80, 80)";
        Path prototypes = write("protos.npy", prototypeValues, prototypeEncoding.element(), prototypeShape);
        String json = run("--input-size 320 --layout columns --no-objectness --mask-coefficients 32 --masks "
                + prototypes + " " + options + " --mask-size grid --json " + tensor);
        assertTrue(json.contains("\n  \"prototypes\": \"" + prototypeFormat + "\",\n"), json);

        // The library called directly on the same buffers, each mask encoded here cell by cell.
        OutputFormat format = OutputFormat.columns(shape.anchors(), 3).withoutObjectness().inputSize(320, 320)
                .maskCoefficients(32);
        format = encoding.pixels() ? format.boxesInPixels() : format;
        ByteBuffer rows = ByteBuffer.allocateDirect(CAPACITY * TfliteRunner.DETECTION_BYTES)
                .order(ByteOrder.nativeOrder());
        DetectionDetails details = DetectionDetails.of(CAPACITY, format, prototypeFormat);
        int count = new TfliteRunner().postprocessInto(tensorValues, prototypeValues, format, CONF, OVERLAP, rows,
                details);
        List<String> detections = detectionsOf(json);
        assertEquals(scene.objects().size(), count);
        assertEquals(count, detections.size(), json);
        for (int i = 0; i < count; i++) {
            String detection = detections.get(i);
            assertEquals(details.anchor(i), anchor(detection), detection);
            assertEquals("{\"width\": 80, \"height\": 80, \"runs\": [" + runs(details, i) + "]}", mask(detection));
        }
        for (int i = 0; i < scene.objects().size(); i++) {
            SceneObject object = scene.objects().get(i);
            int detection = detections.stream().map(PoseSegmentationCommandTest::anchor).toList()
                    .indexOf(scene.objectAnchors()[i]);
            assertTrue(details.maskCell(detection, (int) (object.centreY() * 80), (int) (object.centreX() * 80)),
                    "object " + i + "'s centre is inside its mask");
        }
    }

    // A 400 x 240 photo turned a quarter, so 240 x 400 upright, letterboxed into 640 x 640:
    // keypoints in its pixels, and masks there, are what the library's detector gives.
    @org.junit.jupiter.api.Test
    void withAPhotoKeypointsAndMasksAreTheLibrarysInItsPixels() throws IOException {
        PoseSegShape shape = new PoseSegShape(640, 1, new AnchorExtras(17, 3, 32), 160);
        EncodedTensor encoding = EncodedTensor.rowsWithObjectness().asColumns().withoutObjectness().inPixels();
        PoseSegScene scene = PoseSegScenes.scene(5, PoseSegScenes.separatedObjects(5, 3, shape), shape);
        ByteBuffer tensorValues = scene.tensor(encoding);
        ByteBuffer prototypeValues = scene.prototypeTensor(EncodedPrototypes.channelsFirst());
        Path tensor = write("both.npy", tensorValues, tensorShape(encoding, shape));
        Path prototypes = write("protos.npy", prototypeValues, "(1, 32, 160, 160)");
        Path photo = directory.resolve("photo.png");
        javax.imageio.ImageIO.write(new java.awt.image.BufferedImage(400, 240,
                java.awt.image.BufferedImage.TYPE_INT_RGB), "png", photo.toFile());
        List<String> detections = detectionsOf(run("--layout columns --no-objectness --pixels --keypoints 17x3 "
                + "--mask-coefficients 32 --masks " + prototypes + " --image " + photo + " --rotation 90 --json "
                + tensor));

        Detector detector = Detector.create(DetectorOptions.of(OutputFormat.columns(shape.anchors(), 1)
                .withoutObjectness().boxesInPixels().keypoints(17, 3).maskCoefficients(32))
                .suppression(SuppressionSettings.of(CONF, OVERLAP))
                .geometry(FrameGeometry.letterbox(400, 240, 640, 640).rotated(90))
                .prototypes(PrototypeFormat.channelsFirst(32, 160, 160), DetectorOptions.MaskSize.FRAME));
        Detections results = detector.newResults();
        int count = detector.detect(tensorValues, prototypeValues, results);
        assertEquals(3, count);
        assertEquals(count, detections.size());
        for (int i = 0; i < count; i++) {
            String detection = detections.get(i);
            List<String> keypoints = new ArrayList<>();
            for (int k = 0; k < 17; k++) {
                keypoints.add(json(new float[] {results.keypointX(i, k), results.keypointY(i, k),
                    results.keypointVisibility(i, k)}));
            }
            assertEquals("[" + String.join(", ", keypoints) + "]",
                    field(detection, "\"photo\": \\{[^}]*\"keypoints\": (\\[\\[.*?\\]\\])"), detection);
            List<Integer> runs = new ArrayList<>();
            for (int y = results.maskTop(i); y < results.maskTop(i) + results.maskHeight(i); y++) {
                for (int x = results.maskLeft(i); x < results.maskLeft(i) + results.maskWidth(i); x++) {
                    if (results.maskPixel(i, x, y)) {
                        int at = y * 240 + x;
                        int last = runs.size() - 2;
                        if (last >= 0 && runs.get(last) + runs.get(last + 1) == at) {
                            runs.set(last + 1, runs.get(last + 1) + 1);
                        } else {
                            runs.add(at);
                            runs.add(1);
                        }
                    }
                }
            }
            assertTrue(!runs.isEmpty(), detection);
            assertEquals("{\"width\": 240, \"height\": 400, \"runs\": ["
                    + runs.stream().map(String::valueOf).collect(Collectors.joining(", ")) + "]}", mask(detection));
        }
    }

    private static String runs(DetectionDetails details, int detection) {
        List<Integer> runs = new ArrayList<>();
        int start = -1;
        for (int cell = 0; cell <= 80 * 80; cell++) {
            boolean inside = cell < 80 * 80 && details.maskCell(detection, cell / 80, cell % 80);
            if (inside && start < 0) {
                start = cell;
            } else if (!inside && start >= 0) {
                runs.add(start);
                runs.add(cell - start);
                start = -1;
            }
        }
        assertTrue(!runs.isEmpty(), "detection " + detection + " has a mask");
        return runs.stream().map(String::valueOf).collect(Collectors.joining(", "));
    }

    private static String tensorShape(EncodedTensor encoding, PoseSegShape shape) {
        int values = encoding.valuesPerAnchor(shape.classes(), shape.extras());
        return encoding.columns() ? "(1, " + values + ", " + shape.anchors() + ")"
                : "(1, " + shape.anchors() + ", " + values + ")";
    }

    private Path write(String name, ByteBuffer values, String shape) throws IOException {
        return write(name, values, Element.FLOAT32, shape);
    }

    private Path write(String name, ByteBuffer values, Element type, String shape) throws IOException {
        return Files.write(directory.resolve(name), NpyFiles.npy(type, shape, values));
    }

    private static String run(String commandLine) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = Detect.run(commandLine.split(" "), new PrintStream(out, true), new PrintStream(err, true));
        assertEquals(0, status, err.toString());
        assertEquals("", err.toString());
        return out.toString();
    }

    /** Each detection's line of the JSON, best first. */
    private static List<String> detectionsOf(String json) {
        return json.lines().filter(line -> line.startsWith("    {\"class\": ")).toList();
    }

    private static int anchor(String detection) {
        return Integer.parseInt(field(detection, "\"anchor\": (\\d+)"));
    }

    private static String keypoints(String detection) {
        return field(detection, "\"keypoints\": (\\[\\[.*?\\]\\])");
    }

    private static String mask(String detection) {
        return field(detection, "\"mask\": (\\{[^}]*\\})");
    }

    private static String field(String detection, String pattern) {
        Matcher matcher = Pattern.compile(pattern).matcher(detection);
        assertTrue(matcher.find(), detection);
        return matcher.group(1);
    }

    private static String json(float[] values) {
        List<String> numbers = new ArrayList<>();
        for (float value : values) {
            numbers.add(DetectionJson.number(value));
        }
        return "[" + String.join(", ", numbers) + "]";
    }
}
