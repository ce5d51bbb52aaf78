package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.file.Path;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

class OptionsTest {
    private static final Quantization UNQUANTIZED = new Quantization("--scale", null, "--zero-point", null);
    private static final String KEYPOINTS =
            "--keypoints must be a count and 2 or 3 values each joined by x, as in 17x3, not ";
    private static final String INPUT_SIZE =
            "--input-size must be a whole number from 1 to 7679, or two joined by x as in 640x384, not ";

    @Test
    void defaultsRunTheSampleAndDrawNothing() throws BadInputException {
        Options options = Options.parse();
        assertNull(options.tensorFile());
        assertEquals(new Options.TensorOptions(Layout.ROWS, true, UNQUANTIZED, new InputSize(640, 640), false, false,
                false, null, 0, false), options.tensor());
        assertNull(options.masks());
        assertEquals(0.25, options.confThreshold());
        assertEquals(0.45, options.overlapThreshold());
        assertEquals(new Options.Conventions(false, 0f, false, false), options.conventions());
        assertFalse(options.json());
        assertEquals(Fit.LETTERBOX, options.fit());
        assertNull(options.names());
        assertNull(options.picture());
    }

    @Test
    void aPictureIsDrawnOnlyWhenAskedFor() throws BadInputException {
        assertNull(Options.parse("--json").picture());
        assertNull(Options.parse("out.npy", "--image", "photo.jpg").picture());
        assertEquals(Path.of("boxes.png"), Options.parse("out.npy", "--png", "boxes.png").picture());
    }

    @Test
    void valuesComeAsTheNextArgumentOrAfterAnEqualsSign() throws BadInputException {
        Options options = Options.parse(
                "--input-size=320", "--conf", "0", "t.npy", "--overlap=1", "--json", "--png", "p.png", "--image=i.jpg",
                "--fit", "stretch", "--names", "n.txt");
        assertEquals(new Options(Path.of("t.npy"), new Options.TensorOptions(Layout.ROWS, true, UNQUANTIZED,
                new InputSize(320, 320), false, false, false, null, 0, false), 0, 1,
                new Options.Conventions(false, 0f, false, false), true, Path.of("p.png"),
                Path.of("i.jpg"), Fit.STRETCH, Path.of("n.txt"), null, new Options.FrameOptions(0, MaskSize.PHOTO, 300), false),
                options);
        assertEquals(Path.of("-x.png"), Options.parse("--png=-x.png").picture(), "joined by '=', the value is meant");
    }

    @Test
    void theConventionsAreTakenAndThePresetSetsThemAll() throws BadInputException {
        assertEquals(new Options.Conventions(true, 12.5f, true, false),
                Options.parse("--multi-label", "--class-offset", "12.5", "--strict-thresholds").conventions());
        assertEquals(new Options.Conventions(true, 7680f, true, false),
                Options.parse("--validation-conventions").conventions());
        Options endToEnd = Options.parse("--end-to-end", "--suppress-end-to-end");
        assertTrue(endToEnd.tensor().endToEnd());
        assertTrue(endToEnd.conventions().suppressEndToEnd());
        // The strict overlap test compares with the double given.
        assertEquals(0.6, Options.parse("--overlap", "0.6").overlapThreshold());
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "--class-offset -1|--class-offset must be a finite number above 0, not '-1'",
        "--suppress-end-to-end|--suppress-end-to-end needs --end-to-end too",
        "--end-to-end --layout columns|--end-to-end rows hold a score, not an objectness, one row an anchor: no "
            + "--no-objectness or --layout columns with it"})
    void badConventionsAreRefusedByName(String commandLine, String message) {
        assertEquals(message, assertThrows(BadInputException.class,
                () -> Options.parse(commandLine.split(" "))).getMessage());
    }

    @Test
    void everyTensorOptionIsTaken() throws BadInputException {
        assertEquals(new Options.TensorOptions(Layout.COLUMNS, false, new Quantization("--scale", 0.5f, "--zero-point",
                -3), new InputSize(640, 384), true, true, true, new Options.Keypoints(17, 3), 32, false),
                Options.parse("--layout", "columns", "--no-objectness", "--scale=0.5", "--zero-point", "-3",
                        "--input-size", "640x384", "--pixels", "--own-area", "--agnostic", "--keypoints", "17x3",
                        "--mask-coefficients", "32").tensor());
        assertFalse(Options.parse("--own-area", "--iou").tensor().ownArea(), "the last rule counts");
        assertTrue(Options.parse("--iou", "--own-area").tensor().ownArea(), "the last rule counts");
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = ';', value = {"--masks p.npy --mask-coefficients 32; ", "--mask-coefficients=32 --masks=p.npy "
        + "--prototypes channels-first; CHANNELS_FIRST", "--masks p.npy --prototypes=channels-last --mask-coefficients 32; "
        + "CHANNELS_LAST"})
    void theMasksTakeTheirFileAndALayoutOrNone(String commandLine, PrototypeLayout layout) throws BadInputException {
        Options options = Options.parse(commandLine.split(" "));
        assertEquals(new Options.MaskOptions(Path.of("p.npy"), layout, new Quantization("--prototype-scale", null,
                "--prototype-zero-point", null)), options.masks());
        assertEquals(32, options.tensor().maskCoefficients());
    }

    @Test
    void quantizedPrototypesTakeTheirOwnScaleAndZeroPoint() throws BadInputException {
        Options options = Options.parse("--scale", "0.25", "--zero-point", "3", "--masks", "p.npy",
                "--mask-coefficients", "32", "--prototype-scale=0.0078125", "--prototype-zero-point", "-7");
        assertEquals(new Quantization("--prototype-scale", 0.0078125f, "--prototype-zero-point", -7),
                options.masks().quantization());
        assertEquals(new Quantization("--scale", 0.25f, "--zero-point", 3), options.tensor().quantization());
    }

    @Test
    void masksGoWhereTheyAreDrawnUnlessAskedOtherwise() throws BadInputException {
        String[] masks = {"--masks", "p.npy", "--mask-coefficients", "32"};
        assertEquals(new Options.FrameOptions(0, MaskSize.INPUT, 300), Options.parse(masks).frame());
        assertEquals(new Options.FrameOptions(270, MaskSize.PHOTO, 300),
                Options.parse("--image", "p.jpg", "--rotation", "270").frame());
        assertEquals(new Options.FrameOptions(0, MaskSize.GRID, 7), Options.parse("--masks", "p.npy",
                "--mask-coefficients", "32", "--image", "p.jpg", "--mask-size", "grid", "--max-detections", "7")
                .frame());
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({"7679, 7679, 7679", "1, 1, 1", "640x384, 640, 384", "1x7679, 1, 7679", "' 320 ', 320, 320"})
    void anInputSizeIsOneSideOrTwo(String value, int width, int height) throws BadInputException {
        assertEquals(new InputSize(width, height), Options.parse("--input-size", value).inputSize());
    }

    static Stream<Arguments> badCommandLines() {
        return Stream.of(
                Arguments.of(new String[] {"--conf", "1.5"}, "--conf must be a number from 0 to 1, not '1.5'"),
                Arguments.of(new String[] {"--image", "p.jpg", "--rotation", "45"},
                        "--rotation must be 0, 90, 180 or 270, not '45'"),
                Arguments.of(new String[] {"--rotation", "90"}, "--rotation needs --image too"),
                Arguments.of(new String[] {"--mask-size", "input"}, "--mask-size needs --masks too"),
                Arguments.of(new String[] {"--masks", "p.npy", "--mask-coefficients", "32", "--mask-size", "photo"},
                        "--mask-size photo needs --image too"),
                Arguments.of(new String[] {"--masks", "p.npy", "--mask-coefficients", "32", "--mask-size", "frame"},
                        "--mask-size must be grid or input or photo, not 'frame'"),
                Arguments.of(new String[] {"--max-detections", "0"},
                        "--max-detections must be a whole number of at least 1, not '0'"),
                Arguments.of(new String[] {"--max-detections", "100001"},
                        "--max-detections must be at most 100000, not '100001'"),
                Arguments.of(new String[] {"--conf", "NaN"}, "--conf must be a number from 0 to 1, not 'NaN'"),
                Arguments.of(new String[] {"--conf=high"}, "--conf must be a number from 0 to 1, not 'high'"),
                Arguments.of(new String[] {"--overlap", "-0.1"}, "--overlap must be a number from 0 to 1, not '-0.1'"),
                Arguments.of(new String[] {"--input-size", "0"}, INPUT_SIZE + "'0'"),
                Arguments.of(new String[] {"--input-size", "7680"}, INPUT_SIZE + "'7680'"),
                Arguments.of(new String[] {"--input-size", "320.5"}, INPUT_SIZE + "'320.5'"),
                Arguments.of(new String[] {"--input-size", "640x0"}, INPUT_SIZE + "'640x0'"),
                Arguments.of(new String[] {"--input-size", "7680x640"}, INPUT_SIZE + "'7680x640'"),
                Arguments.of(new String[] {"--input-size", "640x"}, INPUT_SIZE + "'640x'"),
                Arguments.of(new String[] {"--input-size", "640x384x3"}, INPUT_SIZE + "'640x384x3'"),
                Arguments.of(new String[] {"--input-size", "640X384"}, INPUT_SIZE + "'640X384'"),
                Arguments.of(new String[] {"--layout", "transposed"}, "--layout must be rows or columns, not 'transposed'"),
                Arguments.of(new String[] {"--scale", "0", "--zero-point", "0"},
                        "--scale must be a finite number above 0, not '0'"),
                Arguments.of(new String[] {"--scale", "Infinity", "--zero-point", "0"},
                        "--scale must be a finite number above 0, not 'Infinity'"),
                Arguments.of(new String[] {"--scale", "-0.5"}, "--scale must be a finite number above 0, not '-0.5'"),
                Arguments.of(new String[] {"--zero-point", "1.5"}, "--zero-point must be a whole number, not '1.5'"),
                Arguments.of(new String[] {"--scale", "0.5"}, "--scale needs --zero-point too"),
                Arguments.of(new String[] {"--zero-point", "-128"}, "--zero-point needs --scale too"),
                Arguments.of(new String[] {"--iou=yes"}, "--iou takes no value"),
                Arguments.of(new String[] {"--own-area=yes"}, "--own-area takes no value"),
                Arguments.of(new String[] {"--conf"}, "--conf needs a value"),
                Arguments.of(new String[] {"--png="}, "--png needs a value"),
                Arguments.of(new String[] {"--json=yes"}, "--json takes no value"),
                Arguments.of(new String[] {"--threshold", "0.3"}, "unknown option '--threshold' (see --help)"),
                Arguments.of(new String[] {"-c"}, "unknown option '-c' (see --help)"),
                Arguments.of(new String[] {"a.npy", "b.npy"}, "give one tensor file, not both 'a.npy' and 'b.npy'"),
                Arguments.of(new String[] {"--png", "--json"},
                        "--png needs a value, but '--json' looks like an option (for a file of that name write ./--json)"),
                Arguments.of(new String[] {"--png", "-1"},
                        "--png needs a value, but '-1' looks like an option (for a file of that name write ./-1)"),
                Arguments.of(new String[] {"--image", "-"},
                        "--image needs a value, but '-' looks like an option (for a file of that name write ./-)"),
                Arguments.of(new String[] {"--names", "--json"},
                        "--names needs a value, but '--json' looks like an option (for a file of that name write ./--json)"),
                Arguments.of(new String[] {"--conf", "--overlap", "0.5"},
                        "--conf needs a value, but '--overlap' looks like an option"),
                Arguments.of(new String[] {"--input-size", "-h"}, "--input-size needs a value, but '-h' looks like an option"),
                Arguments.of(new String[] {"--conf", "-0.5"}, "--conf must be a number from 0 to 1, not '-0.5'"),
                Arguments.of(new String[] {"--fit", "crop"}, "--fit must be letterbox or stretch, not 'crop'"),
                Arguments.of(new String[] {"--png", "a\0b.png"}, "--png: 'a\0b.png' is not a usable file name"),
                Arguments.of(new String[] {"t\0.npy"}, "the tensor file: 't\0.npy' is not a usable file name"),
                Arguments.of(new String[] {"--keypoints", "17"}, KEYPOINTS + "'17'"),
                Arguments.of(new String[] {"--keypoints", "17x4"}, KEYPOINTS + "'17x4'"),
                Arguments.of(new String[] {"--keypoints", "17x1"}, KEYPOINTS + "'17x1'"),
                Arguments.of(new String[] {"--keypoints", "0x3"}, KEYPOINTS + "'0x3'"),
                Arguments.of(new String[] {"--keypoints", "17x3x1"}, KEYPOINTS + "'17x3x1'"),
                Arguments.of(new String[] {"--keypoints", "x3"}, KEYPOINTS + "'x3'"),
                Arguments.of(new String[] {"--mask-coefficients", "0"},
                        "--mask-coefficients must be a whole number of at least 1, not '0'"),
                Arguments.of(new String[] {"--mask-coefficients", "2.5"},
                        "--mask-coefficients must be a whole number of at least 1, not '2.5'"),
                Arguments.of(new String[] {"--masks", "p.npy"}, "--masks needs --mask-coefficients too"),
                Arguments.of(new String[] {"--masks", "--json"},
                        "--masks needs a value, but '--json' looks like an option (for a file of that name write ./--json)"),
                Arguments.of(new String[] {"--prototypes", "channels-first"}, "--prototypes needs --masks too"),
                Arguments.of(new String[] {"--prototype-scale", "0.5", "--prototype-zero-point", "0"},
                        "--prototype-scale needs --masks too"),
                Arguments.of(new String[] {"--prototype-zero-point", "0", "--prototype-scale", "0.5"},
                        "--prototype-scale needs --masks too"),
                Arguments.of(new String[] {"--masks", "p.npy", "--mask-coefficients", "32", "--prototype-zero-point",
                    "3"}, "--prototype-zero-point needs --prototype-scale too"),
                Arguments.of(new String[] {"--masks", "p.npy", "--mask-coefficients", "32", "--prototype-scale",
                    "0.5"}, "--prototype-scale needs --prototype-zero-point too"),
                Arguments.of(new String[] {"--prototypes", "nchw"},
                        "--prototypes must be channels-first or channels-last, not 'nchw'"),
                Arguments.of(new String[] {"--prototype-scale", "NaN"},
                        "--prototype-scale must be a finite number above 0, not 'NaN'"),
                Arguments.of(new String[] {"--prototype-zero-point", "x"},
                        "--prototype-zero-point must be a whole number, not 'x'"));
    }

    @ParameterizedTest(name = "{1}")
    @MethodSource("badCommandLines")
    void badArgumentsAreRefusedWithAClearMessage(String[] args, String message) {
        assertEquals(message, assertThrows(BadInputException.class, () -> Options.parse(args)).getMessage());
    }

    @Test
    void theCommandReportsABadArgumentOnOneLineWithStatusTwo() {
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = Detect.run(new String[] {"--overlap", "2"}, new PrintStream(new ByteArrayOutputStream(), true),
                new PrintStream(err, true));
        assertEquals(2, status);
        assertEquals("detect: --overlap must be a number from 0 to 1, not '2'\n", err.toString());
    }

    @Test
    void helpListsEveryOptionAndRunsNothing() {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int status = Detect.run(new String[] {"--png", "never.png", "t.npy", "--image", "i.jpg", "--help"},
                new PrintStream(out, true),
                new PrintStream(new ByteArrayOutputStream(), true));
        assertEquals(0, status);
        for (String option : new String[] {"--layout", "--no-objectness", "--scale", "--zero-point", "--input-size",
            "--pixels", "--conf", "--overlap", "--iou", "--own-area", "--agnostic", "--json", "--png", "--image",
            "--fit", "--names", "--keypoints", "--mask-coefficients", "--masks", "--prototypes", "--prototype-scale",
            "--prototype-zero-point"}) {
            assertTrue(out.toString().contains(option), option);
        }
        assertFalse(Path.of("never.png").toFile().exists());
    }
}
