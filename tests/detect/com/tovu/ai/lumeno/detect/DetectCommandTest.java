package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tovu.ai.lumeno.od.PrototypeFormat;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/** The whole command on files: what it refuses, what it warns of, what its JSON says. */
class DetectCommandTest {
    @TempDir
    Path directory;

    private Path tensor;
    private Path photo;
    private byte[] tensorBytes;
    private byte[] photoBytes;

    @BeforeEach
    void inputs() throws IOException {
        tensor = directory.resolve("out.npy");
        tensorBytes = NpyFiles.npy(1, "<f4", "False", "(2, 6)", NpyFiles.floats(new float[12]));
        Files.write(tensor, tensorBytes);
        photo = directory.resolve("photo.png");
        ImageIO.write(new BufferedImage(8, 6, BufferedImage.TYPE_INT_RGB), "png", photo.toFile());
        photoBytes = Files.readAllBytes(photo);
        Files.createDirectory(directory.resolve("sub"));
        Files.writeString(directory.resolve("notes.jpg"), "not a picture");
        Files.write(directory.resolve("wide.npy"),
                NpyFiles.npy(1, "<f4", "False", "(1, 2191)", NpyFiles.floats(new float[2191])));
        Files.write(directory.resolve("columns.npy"),
                NpyFiles.npy(1, "<f4", "False", "(1, 6, 2200)", NpyFiles.floats(new float[6 * 2200])));
        Files.write(directory.resolve("rows.npy"),
                NpyFiles.npy(1, "<f4", "False", "(2200, 6)", NpyFiles.floats(new float[6 * 2200])));
        Files.write(directory.resolve("few.npy"),
                NpyFiles.npy(1, "<f4", "False", "(1, 2200, 5)", NpyFiles.floats(new float[2200 * 5])));
        Files.write(directory.resolve("none.npy"), NpyFiles.npy(1, "<f4", "False", "(1, 0, 85)", new byte[0]));
        Files.write(directory.resolve("empty.npy"), NpyFiles.npy(1, "<f4", "False", "(1, 85, 0)", new byte[0]));
        Files.write(directory.resolve("u8.npy"), NpyFiles.npy(1, "|u1", "False", "(2, 6)", new byte[12]));
        Files.write(directory.resolve("i8.npy"), NpyFiles.npy(1, "|i1", "False", "(2, 6)", new byte[12]));
        Files.writeString(directory.resolve("four.txt"), "person\nbicycle\ncar\ndog\n");
        Files.write(directory.resolve("p.npy"),
                NpyFiles.npy(1, "<f4", "False", "(1, 8, 16, 16)", NpyFiles.floats(new float[8 * 16 * 16])));
        Files.write(directory.resolve("square.npy"),
                NpyFiles.npy(1, "<f4", "False", "(1, 1, 16, 1)", NpyFiles.floats(new float[16])));
        Files.write(directory.resolve("p3.npy"), NpyFiles.npy(1, "<f4", "False", "(1, 1, 16)",
                NpyFiles.floats(new float[16])));
        Files.write(directory.resolve("p8.npy"), NpyFiles.npy(1, "|i1", "False", "(1, 1, 16, 16)", new byte[256]));
    }

    // What the options say the tensor is, against what it is; {d} is the scratch directory.
    static Stream<Arguments> tensorsThatDoNotFitTheOptions() {
        return Stream.of(
                Arguments.of("{d}/columns.npy", "{d}/columns.npy: shape is (1, 6, 2200); as rows that is 6 anchors of "
                        + "2200 values, so 2195 classes, more than the 2185 the library takes; did you mean --layout "
                        + "columns?"),
                Arguments.of("--layout columns {d}/rows.npy", "{d}/rows.npy: shape is (2200, 6); as columns that is "
                        + "6 anchors of 2200 values, so 2195 classes, more than the 2185 the library takes; did you "
                        + "mean --layout rows?"),
                Arguments.of("{d}/few.npy", "{d}/few.npy: shape is (1, 2200, 5); as rows that is 2200 anchors of 5 values, "
                        + "too few for the 4 box values, objectness and a class score"),
                Arguments.of("--no-objectness --layout columns {d}/wide.npy", "{d}/wide.npy: shape is (1, 2191); as "
                        + "columns that is 2191 anchors of 1 value, too few for the 4 box values and a class score"),
                Arguments.of("{d}/none.npy", "{d}/none.npy: shape is (1, 0, 85); as rows that is 0 anchors; at least 1 "
                        + "expected"),
                Arguments.of("--layout columns {d}/empty.npy", "{d}/empty.npy: shape is (1, 85, 0); as columns that is "
                        + "0 anchors; at least 1 expected"),
                // Columns would fit the 85 values, but hold no anchor: no layout to suggest.
                Arguments.of("{d}/empty.npy", "{d}/empty.npy: shape is (1, 85, 0); as rows that is 85 anchors of 0 "
                        + "values, too few for the 4 box values, objectness and a class score"),
                Arguments.of("{d}/u8.npy", "{d}/u8.npy holds uint8 values; give their --scale and --zero-point"),
                Arguments.of("--scale 0.5 --zero-point 0 {d}/out.npy",
                        "--scale and --zero-point are for uint8 and int8 tensors; {d}/out.npy holds float32 values"),
                Arguments.of("--scale 0.5 --zero-point 0",
                        "--scale and --zero-point are for uint8 and int8 tensors; the built-in sample holds float32 "
                        + "values"),
                Arguments.of("--scale 0.5 --zero-point -1 {d}/u8.npy", "--zero-point must be 0 to 255 for uint8 "
                        + "values, not -1"),
                Arguments.of("--scale 0.5 --zero-point 256 {d}/u8.npy", "--zero-point must be 0 to 255 for uint8 "
                        + "values, not 256"),
                Arguments.of("--scale 0.5 --zero-point 128 {d}/i8.npy", "--zero-point must be -128 to 127 for int8 "
                        + "values, not 128"),
                Arguments.of("--scale 0.5 --zero-point -129 {d}/i8.npy", "--zero-point must be -128 to 127 for int8 "
                        + "values, not -129"),
                Arguments.of("--keypoints 17x3 {d}/out.npy", "{d}/out.npy: shape is (2, 6); as rows that is 2 anchors "
                        + "of 6 values, too few for the 4 box values, objectness, 51 keypoint values and a class score"),
                Arguments.of("--no-objectness --keypoints 1x2 --mask-coefficients 1 {d}/out.npy", "{d}/out.npy: shape "
                        + "is (2, 6); as rows that is 2 anchors of 6 values, too few for the 4 box values, 2 keypoint "
                        + "values, 1 mask coefficient and a class score"),
                Arguments.of("--no-objectness --mask-coefficients 1 --masks {d}/p.npy {d}/out.npy", "{d}/p.npy: shape "
                        + "is (1, 8, 16, 16); --mask-coefficients is 1, but channel-first that is 8 prototypes and "
                        + "channel-last 16"),
                Arguments.of("--no-objectness --mask-coefficients 1 --masks {d}/p8.npy --prototypes channels-last "
                        + "{d}/out.npy", "{d}/p8.npy: shape is (1, 1, 16, 16); --mask-coefficients is 1, but "
                        + "channel-last that is 16 prototypes"),
                Arguments.of("--no-objectness --mask-coefficients 1 --masks {d}/square.npy {d}/out.npy", "{d}/square.npy: "
                        + "shape is (1, 1, 16, 1); channel-first and channel-last both hold 1 prototype; give "
                        + "--prototypes channels-first or channels-last"),
                Arguments.of("--no-objectness --mask-coefficients 1 --masks {d}/p3.npy {d}/out.npy",
                        "{d}/p3.npy: shape is (1, 1, 16); (1, a, b, c) expected"),
                Arguments.of("--no-objectness --mask-coefficients 1 --masks {d}/p8.npy {d}/out.npy", "{d}/p8.npy holds "
                        + "int8 values; give their --prototype-scale and --prototype-zero-point"),
                Arguments.of("--no-objectness --mask-coefficients 1 --masks {d}/p8.npy --prototype-scale 0.5 "
                        + "--prototype-zero-point 200 {d}/out.npy", "--prototype-zero-point must be -128 to 127 for "
                        + "int8 values, not 200"),
                Arguments.of("--no-objectness --mask-coefficients 1 --masks {d}/square.npy --prototypes channels-last "
                        + "--prototype-scale 0.5 --prototype-zero-point 0 {d}/out.npy", "--prototype-scale and "
                        + "--prototype-zero-point are for uint8 and int8 prototypes; {d}/square.npy holds float32 values"),
                Arguments.of("--no-objectness --mask-coefficients 1 --masks {d}/absent.npy {d}/out.npy",
                        "{d}/absent.npy: no such file"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("tensorsThatDoNotFitTheOptions")
    void aTensorThatDoesNotFitTheOptionsIsOneLineAndStatusTwo(String commandLine, String message) {
        Run run = run(commandLine.replace("{d}", directory.toString()).split(" "));
        assertEquals(2, run.status, run.err);
        assertEquals("", run.out);
        assertEquals("detect: " + message.replace("{d}", directory.toString()) + "\n", run.err);
    }

    // {d} is the scratch directory; every line ends in exit status 2 and one line on stderr.
    static Stream<Arguments> badCommandLinesAndPaths() {
        return Stream.of(
                Arguments.of("--png {d}/out.npy {d}/out.npy",
                        "--png {d}/out.npy would write over the tensor file; choose another name"),
                Arguments.of("--png {d}/./photo.png --image {d}/photo.png {d}/out.npy",
                        "--png {d}/./photo.png would write over the --image file; choose another name"),
                Arguments.of("--png {d}/missing/boxes.png {d}/out.npy",
                        "--png {d}/missing/boxes.png: no directory {d}/missing"),
                Arguments.of("--png {d}/out.npy/boxes.png {d}/out.npy",
                        "--png {d}/out.npy/boxes.png: no directory {d}/out.npy"),
                Arguments.of("--png {d}/sub {d}/out.npy", "--png {d}/sub: is a directory"),
                Arguments.of("--png --json {d}/out.npy",
                        "--png needs a value, but '--json' looks like an option (for a file of that name write ./--json)"),
                Arguments.of("{d}/absent.npy", "{d}/absent.npy: no such file"),
                Arguments.of("{d}/sub", "{d}/sub: is a directory"),
                Arguments.of("{d}/wide.npy", "{d}/wide.npy: shape is (1, 2191); as rows that is 1 anchor of 2191 "
                        + "values, so 2186 classes, more than the 2185 the library takes"),
                Arguments.of("--png {d}/boxes.jpg {d}/out.npy",
                        "--png {d}/boxes.jpg: the picture is a PNG; give a name ending in .png"),
                Arguments.of("--png {d}/boxes {d}/out.npy",
                        "--png {d}/boxes: the picture is a PNG; give a name ending in .png"),
                Arguments.of("--image {d}/absent.png {d}/out.npy", "{d}/absent.png: no such file"),
                Arguments.of("--image {d}/notes.jpg {d}/out.npy", "{d}/notes.jpg: not a PNG or JPEG image"),
                Arguments.of("--image {d}/sub {d}/out.npy", "{d}/sub: is a directory"),
                Arguments.of("--fit {d}/out.npy", "--fit must be letterbox or stretch, not '{d}/out.npy'"),
                Arguments.of("--names {d}/four.txt",
                        "--names {d}/four.txt: 4 names for 5 classes; give one name a line for each class"),
                Arguments.of("--names {d}/absent.txt {d}/out.npy", "{d}/absent.txt: no such file"),
                Arguments.of("--png {d}/four.txt --names {d}/four.txt {d}/out.npy",
                        "--png {d}/four.txt would write over the --names file; choose another name"),
                Arguments.of("--png {d}/photo.png --masks {d}/photo.png --mask-coefficients 1 {d}/out.npy",
                        "--png {d}/photo.png would write over the --masks file; choose another name"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badCommandLinesAndPaths")
    void aBadArgumentOrPathIsOneLineAndStatusTwoAndTouchesNothing(String commandLine, String message)
            throws IOException {
        String[] args = commandLine.replace("{d}", directory.toString()).split(" ");
        Run run = run(args);
        assertEquals(2, run.status, run.err);
        assertEquals("", run.out);
        assertEquals("detect: " + message.replace("{d}", directory.toString()) + "\n", run.err);
        assertArrayEquals(tensorBytes, Files.readAllBytes(tensor));
        assertArrayEquals(photoBytes, Files.readAllBytes(photo));
        assertFalse(Files.exists(directory.resolve("--json")));
    }

    // Prototypes 6 high and 8 wide, whose layout the shape tells or --prototypes names.
    static Stream<Arguments> prototypeFiles() {
        return Stream.of(
                Arguments.of("(1, 4, 6, 8)", "<f4", "", PrototypeFormat.channelsFirst(4, 6, 8)),
                Arguments.of("(1, 6, 8, 4)", "<f4", "", PrototypeFormat.channelsLast(4, 6, 8)),
                Arguments.of("(1, 4, 6, 4)", "<f4", "--prototypes channels-first", PrototypeFormat.channelsFirst(4, 6, 4)),
                Arguments.of("(1, 4, 6, 4)", "<f4", "--prototypes channels-last", PrototypeFormat.channelsLast(4, 4, 6)),
                Arguments.of("(1, 6, 8, 4)", "|u1", "--prototype-scale 0.5 --prototype-zero-point 3",
                        PrototypeFormat.channelsLast(4, 6, 8).uint8(0.5f, 3)),
                Arguments.of("(1, 4, 6, 8)", "|i1", "--prototype-scale 0.25 --prototype-zero-point -3",
                        PrototypeFormat.channelsFirst(4, 6, 8).int8(0.25f, -3)));
    }

    @ParameterizedTest(name = "{0} {1} {2}")
    @MethodSource("prototypeFiles")
    void prototypesAreReadInTheLayoutTheirShapeTellsOrTheOptionNames(String shape, String descr, String options,
            PrototypeFormat expected) throws Exception {
        Path file = directory.resolve("protos.npy");
        int values = Stream.of(shape.replaceAll("[()]", "").split(", ")).mapToInt(Integer::parseInt)
                .reduce(1, (a, b) -> a * b);
        Files.write(file, NpyFiles.npy(1, descr, "False", shape, new byte[values * (descr.equals("<f4") ? 4 : 1)]));
        String commandLine = ("--mask-coefficients 4 --masks " + file + " " + options).strip();
        Options parsed = Options.parse(commandLine.split(" "));
        assertEquals(expected, Prototypes.read(parsed.masks(), 4).format());
    }

    @Test
    void nonFiniteRowsAreCountedInOneWarningAndTheirValuesReadBackFromJson() throws Exception {
        float nan = Float.intBitsToFloat(0x7fc01234);
        float inf = Float.POSITIVE_INFINITY;
        Files.write(tensor, NpyFiles.npy(1, "<f4", "False", "(4, 6)", NpyFiles.floats(new float[] {
            0.5f, 0.5f, inf, 0.25f, 0.9f, 0.8f, // accepted: left -inf, right +inf
            0.1f, 0.1f, 0.1f, 0.1f, nan, 0.9f, // dropped for its objectness, still counted
            0.2f, 0.2f, inf, 0.1f, 0.1f, -inf, // two non-finite values, one row
            0.7f, 0.7f, 0.1f, 0.1f, 0.9f, 0.7f,
        })));
        Run run = run("--json", tensor.toString());
        assertEquals(0, run.status, run.err);
        assertEquals("detect: warning: 3 of 4 anchors hold NaN or infinite values\n", run.err);

        List<Detection> expected = DetectEndToEndTest.run(NpyReader.read(tensor), Options.parse()).detections();
        List<float[]> fromJson = detectionsIn(run.out);
        assertEquals(expected.size(), fromJson.size(), run.out);
        assertEquals(Float.NEGATIVE_INFINITY, fromJson.get(0)[2], run.out);
        for (int i = 0; i < expected.size(); i++) {
            Detection detection = expected.get(i);
            float[] row = {detection.classIndex(), detection.score(), detection.left(), detection.top(),
                detection.right(), detection.bottom()};
            assertEquals(bits(row), bits(fromJson.get(i)), run.out);
        }
    }

    @Test
    void namesNameTheClassesOfTheTable() throws IOException {
        Path names = Files.writeString(directory.resolve("five.txt"), "person\nbicycle\ncar\ndog\nhorse\n");
        Run run = run("--names", names.toString());
        assertEquals(0, run.status, run.err);
        List<String> lines = run.out.lines().toList();
        assertEquals("class  name     score   left    top  right  bottom", lines.get(0));
        assertEquals("    3  dog      0.796   91.4   87.8  148.5   134.4", lines.get(1));
        assertEquals("    1  bicycle  0.661  341.4  385.7  582.3   544.5", lines.get(5));
    }

    @Test
    void aTensorOfEightyClassesAndAnotherRowCountIsRead() throws Exception {
        int rows = 6300;
        int columns = 85;
        float[] values = new float[rows * columns];
        int row = 4321;
        float[] candidate = {0.5f, 0.25f, 0.125f, 0.0625f, 0.9f};
        System.arraycopy(candidate, 0, values, row * columns, candidate.length);
        values[row * columns + 5 + 79] = 0.8f;
        Files.write(tensor, NpyFiles.npy(1, "<f4", "False", "(1, 6300, 85)", NpyFiles.floats(values)));
        Run run = run("--input-size", "320", tensor.toString());
        assertEquals(0, run.status, run.err);
        assertEquals("""
                class  score   left   top  right  bottom
                   79  0.720  140.0  70.0  180.0    90.0
                """, run.out.substring(0, run.out.indexOf("1 detection; native call")));
    }

    // Rows of left, top, right, bottom, score, class in pixels: two overlapping boxes of
    // class 1, one apart of class 0, one of a class beyond the names.
    private static final float[] END_TO_END = {
        100, 100, 200, 200, 0.9f, 1, 105, 105, 205, 205, 0.8f, 1, 400, 400, 450, 450, 0.7f, 0, 10, 10, 20, 20, 0.95f, 5};

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "--end-to-end --pixels|4",
        "--end-to-end --pixels --suppress-end-to-end|3",
        "--end-to-end --pixels --names NAMES|3",
        "--end-to-end --pixels --max-detections 2|2",
        "--end-to-end --pixels --conf 0.9 --strict-thresholds|1"})
    void endToEndRowsAreListedUnsuppressedUnlessAsked(String options, int detections) throws IOException {
        Files.write(tensor, NpyFiles.npy(1, "<f4", "False", "(1, 4, 6)", NpyFiles.floats(END_TO_END)));
        Path names = directory.resolve("names.txt");
        Files.writeString(names, "cat\ndog\n");
        String[] args = (options.replace("NAMES", names.toString()) + " " + tensor).split(" ");
        Run run = run(args);
        assertEquals(0, run.status, run.err);
        assertTrue(run.out.contains(detections + (detections == 1 ? " detection;" : " detections;")), run.out);
    }

    // One anchor of two classes above the threshold, by objectness 0.9: 0.72 and 0.45.
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {"--pixels|1", "--pixels --multi-label|2",
        "--pixels --validation-conventions|2", "--pixels --multi-label --max-detections 1|1"})
    void multiLabelListsEveryClassThatPasses(String options, int detections) throws IOException {
        Files.write(tensor, NpyFiles.npy(1, "<f4", "False", "(1, 1, 7)",
                NpyFiles.floats(new float[] {320, 320, 64, 64, 0.9f, 0.8f, 0.5f})));
        Run run = run((options + " " + tensor).split(" "));
        assertEquals(0, run.status, run.err);
        assertTrue(run.out.contains(detections + (detections == 1 ? " detection;" : " detections;")), run.out);
    }

    // Two rows that can be detections, far apart, then two that can hold a NaN.
    @ParameterizedTest(name = "{0} of each")
    @CsvSource(delimiter = '|', value = {
        "0 | 0 detections; | ''",
        "1 | 1 detection; | detect: warning: 1 of 4 anchors holds NaN or infinite values",
        "2 | 2 detections; | detect: warning: 2 of 4 anchors hold NaN or infinite values"})
    void countsOfOneAreSingular(int count, String summary, String warning) throws IOException {
        float[][] rows = new float[4][6];
        for (int k = 0; k < count; k++) {
            rows[k] = new float[] {0.25f + 0.5f * k, 0.5f, 0.125f, 0.125f, 0.9f, 0.8f};
            rows[2 + k][4] = Float.NaN;
        }
        Files.write(tensor, NpyFiles.npy(1, "<f4", "False", "(4, 6)", NpyFiles.floats(rows)));
        Run run = run(tensor.toString());
        assertEquals(0, run.status, run.err);
        assertTrue(run.out.lines().toList().get(count + 1).startsWith(summary + " native call"), run.out);
        assertEquals(warning.isEmpty() ? "" : warning + "\n", run.err);
    }

    // A tensor of 6 x 7 floats reads as 6 anchors of 2 classes or 7 anchors of 1 class. The columns one
    // holds one candidate, at anchor 0; read as rows, its values fall in the centre x of every row.
    private static final float[] BOXES_IN_PIXELS = {320, 320, 64, 64, 0.9f, 0.8f, 0, 100, 100, 50, 50, 0.9f, 0.8f, 0};
    private static final float[] BOXES_IN_UNITS = {0.5f, 0.5f, 0.25f, 0.25f, 0.9f, 0.8f, 0};
    private static final float[] ONE_CANDIDATE_IN_COLUMNS = new float[42];

    static {
        float[] candidate = {0.5f, 0.5f, 0.25f, 0.25f, 0.9f, 0.8f};
        for (int value = 0; value < candidate.length; value++) {
            ONE_CANDIDATE_IN_COLUMNS[value * 7] = candidate[value];
        }
    }

    static Stream<Arguments> hints() {
        String units = "detect: hint: boxes far beyond the 640x640 input (2 of 2 boxes past 2 times its size, largest "
                + "coordinate 225280.0); if the network gives boxes in pixels, add --pixels";
        String pixels = "detect: hint: with --pixels, every box lies within 2 pixels of the input's corner (largest "
                + "coordinate 0.625); boxes in units of the input (0 to 1) need no --pixels";
        String layout = "detect: hint: no detections as rows; the shape (6, 7) fits --layout columns too, which gives "
                + "1 detection";
        return Stream.of(
                Arguments.of("(2, 7)", BOXES_IN_PIXELS, "", units),
                Arguments.of("(2, 7)", BOXES_IN_PIXELS, "--pixels", ""),
                Arguments.of("(1, 7)", BOXES_IN_UNITS, "--pixels", pixels),
                Arguments.of("(1, 7)", BOXES_IN_UNITS, "", ""),
                Arguments.of("(6, 7)", ONE_CANDIDATE_IN_COLUMNS, "", layout),
                Arguments.of("(6, 7)", ONE_CANDIDATE_IN_COLUMNS, "--layout columns", ""),
                Arguments.of("(6, 7)", new float[42], "", ""));
    }

    @ParameterizedTest(name = "{0} {2}")
    @MethodSource("hints")
    void aHintFollowsTheTableWhenTheDetectionsSuggestAnotherOption(String shape, float[] values, String options,
            String hint) throws IOException {
        Files.write(tensor, NpyFiles.npy(1, "<f4", "False", shape, NpyFiles.floats(values)));
        String commandLine = (options + " " + tensor).strip();
        Run run = run(commandLine.split(" "));
        assertEquals(0, run.status, run.err);
        assertEquals(hint.isEmpty() ? "" : hint + "\n", run.err);
    }

    @ParameterizedTest(name = "bits {0}")
    @org.junit.jupiter.params.provider.ValueSource(ints = {0x7fc00000, 0x7fc01234, 0xffc00000, 0x7f800001, 0x7f800000,
        0xff800000, 0x80000000, 0x00000001, 0x7f7fffff, 0x3dcccccd, 0x3727c5ac})
    void everyFloatReadsBackFromJsonToTheSameBits(int bits) {
        String json = DetectionJson.number(Float.intBitsToFloat(bits));
        assertEquals(true, json.matches("-?[0-9]+\\.[0-9]+(E-?[0-9]+)?|\"(NaN|Infinity|-Infinity|NaN:0x[0-9a-f]{8})\""), json);
        assertEquals(bits, Float.floatToRawIntBits(readBack(json)), json);
    }

    private record Run(int status, String out, String err) {}

    private static Run run(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = Detect.run(args, new PrintStream(out, true), new PrintStream(err, true));
        return new Run(status, out.toString(), err.toString());
    }

    // The reading rule the README gives: numbers and the strings "NaN", "Infinity" and
    // "-Infinity" as Java parses them, "NaN:0x..." by its bits.
    private static float readBack(String json) {
        String value = json.startsWith("\"") ? json.substring(1, json.length() - 1) : json;
        if (value.startsWith("NaN:0x")) {
            return Float.intBitsToFloat(Integer.parseUnsignedInt(value.substring(6), 16));
        }
        return Float.parseFloat(value);
    }

    private static List<float[]> detectionsIn(String json) {
        String number = "(\"[^\"]*\"|[-0-9.E]+)";
        Pattern detection = Pattern.compile("\\{\"class\": " + number + ", \"score\": " + number + ", \"left\": "
                + number + ", \"top\": " + number + ", \"right\": " + number + ", \"bottom\": " + number);
        Matcher matcher = detection.matcher(json);
        List<float[]> rows = new java.util.ArrayList<>();
        while (matcher.find()) {
            float[] row = new float[6];
            for (int k = 0; k < 6; k++) {
                row[k] = readBack(matcher.group(k + 1));
            }
            rows.add(row);
        }
        return rows;
    }

    private static String bits(float[] row) {
        StringBuilder bits = new StringBuilder();
        for (float value : row) {
            bits.append(Integer.toHexString(Float.floatToRawIntBits(value))).append(' ');
        }
        return bits.toString();
    }
}
