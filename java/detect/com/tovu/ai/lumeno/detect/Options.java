package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.SuppressionSettings;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.stream.Collectors;

/** The command line of detect, checked before anything runs. */
record Options(
        Path tensorFile,
        TensorOptions tensor,
        double confThreshold,
        double overlapThreshold,
        Conventions conventions,
        boolean json,
        Path png,
        Path image,
        Fit fit,
        Path names,
        MaskOptions masks,
        FrameOptions frame,
        boolean help) {

    /**
     * How to read the tensor and suppress its boxes. {@code quantization} holds
     * a scale and zero point only when given; {@code keypoints} is null and
     * {@code maskCoefficients} 0 when the anchors have none.
     */
    record TensorOptions(
            Layout layout,
            boolean objectness,
            Quantization quantization,
            InputSize inputSize,
            boolean boxesInPixels,
            boolean ownArea,
            boolean agnostic,
            Keypoints keypoints,
            int maskCoefficients,
            boolean endToEnd) {

        TensorOptions withLayout(Layout other) {
            return new TensorOptions(other, objectness, quantization, inputSize, boxesInPixels, ownArea, agnostic,
                    keypoints, maskCoefficients, endToEnd);
        }

        /** The values each anchor holds after its class scores. */
        long extraValues() {
            return (keypoints == null ? 0L : (long) keypoints.count() * keypoints.valuesEach()) + maskCoefficients;
        }
    }

    /** The keypoints of each anchor: {@code count} of {@code valuesEach} values, x, y and maybe a visibility. */
    record Keypoints(int count, int valuesEach) {
        static Keypoints parse(String value) throws BadInputException {
            String[] parts = value.strip().split("x", -1);
            if (parts.length == 2) {
                try {
                    int count = Integer.parseInt(parts[0]);
                    int valuesEach = Integer.parseInt(parts[1]);
                    if (count >= 1 && (valuesEach == 2 || valuesEach == 3)) {
                        return new Keypoints(count, valuesEach);
                    }
                } catch (NumberFormatException e) {
                    // reported below, like a count out of range
                }
            }
            throw new BadInputException("--keypoints must be a count and 2 or 3 values each joined by x, as in 17x3, "
                    + "not '" + value + "'");
        }
    }

    /**
     * The prototypes of a segmentation network: the file, their layout (null to infer it
     * from the shape) and the quantization of uint8 or int8 ones.
     */
    record MaskOptions(Path file, PrototypeLayout layout, Quantization quantization) {}

    /**
     * How detections come back into the photo and what is kept: the photo's clockwise
     * rotation before it was fitted, where masks are given, and the cap on detections.
     */
    record FrameOptions(int rotation, MaskSize maskSize, int maxDetections) {}

    /** The detector families' own validation conventions, each off unless asked for; {@code classOffset} 0 for none. */
    record Conventions(boolean multiLabel, float classOffset, boolean strictThresholds, boolean suppressEndToEnd) {}

    static final double DEFAULT_CONF = 0.25;
    static final double DEFAULT_OVERLAP = 0.45;
    static final int DEFAULT_MAX_DETECTIONS = SuppressionSettings.DEFAULT_MAX_DETECTIONS;
    static final int MAX_DETECTIONS = SuppressionSettings.MAX_DETECTIONS;

    static final String USAGE = """
            Usage: detect [OPTIONS] [TENSOR.npy]

            Runs a detector's raw output through libnative-lib-lumeno and prints the
            detections. TENSOR.npy holds float32 (little-endian), uint8 or int8 values
            shaped (1, a, b) or (a, b): one anchor a row or one anchor a column (see
            --layout), each anchor centre x, centre y, width, height, objectness and one
            score per class. Without it, a built-in sample of 25200 rows and 5 classes
            is used. See docs/detect.md.

            The tensor:
              --layout rows|columns  rows: (anchors, values), the default; columns:
                                     (values, anchors), as anchor-free detectors export
              --no-objectness        no objectness value: 4 + classes values an anchor
              --scale X              the scale X of a uint8 or int8 tensor, whose values
                                     are (q - N) * X; required for such a tensor,
                                     refused for float32
              --zero-point N         the zero point N of such a tensor, required and
                                     refused as --scale
              --input-size W|WxH     the network's input in pixels, each side 1 to 7679
                                     (default 640): boxes are in units of it
              --pixels               boxes are already in input pixels, as PyTorch and
                                     ONNX Runtime give them (TensorFlow Lite does not)
              --end-to-end           an end-to-end head: rows of left, top, right,
                                     bottom, score and class (then any keypoints or
                                     mask coefficients), not suppressed again; the
                                     classes from --names, else up to 2185
              --suppress-end-to-end  suppress those rows all the same
            Pose and segmentation:
              --keypoints NxV        each anchor holds N keypoints of V values after its
                                     class scores: 2 (x, y) or 3 (x, y, visibility)
              --mask-coefficients N  each anchor holds N mask coefficients after its
                                     class scores and any keypoints
              --masks PROTOS.npy     the prototypes of those coefficients, shaped
                                     (1, N, H, W) or (1, H, W, N): draws and lists masks
              --prototypes channels-first|channels-last
                                     the prototypes' layout, when their shape does
                                     not tell
              --prototype-scale X    the scale of uint8 or int8 prototypes, as --scale
              --prototype-zero-point N  the zero point of uint8 or int8 prototypes,
                                        as --zero-point
            Suppression:
              --conf X               confidence threshold, 0 to 1 (default 0.25)
              --overlap X            overlap threshold, 0 to 1 (default 0.45)
              --iou                  overlap as intersection over union (the default)
              --own-area             overlap as intersection over the lower box's own
                                     area, extents counted inclusively: the own-area rule
              --agnostic             boxes of different classes suppress each other too
              --multi-label          every class whose score passes is a candidate
              --class-offset STEP    one pass over all classes, boxes moved by class x
                                     STEP (7680 in the families); decoded boxes listed
              --strict-thresholds    scores must be above --conf (in float32), the
                                     overlap above --overlap as a double, the best
                                     class the first largest objectness x class score
              --validation-conventions
                                     as the families validate: --multi-label
                                     --class-offset 7680 --strict-thresholds
              --max-detections N     keep at most N detections, 1 to 100000 (default 300)
            Output:
              --json                 print the detections as JSON instead of a table
              --png FILE.png         draw the detections into a PNG picture
              --image FILE           the photo the network saw (PNG or JPEG): the boxes
                                     are also given in its pixels, and drawn onto it
              --fit MODE             how the photo was fitted to the input: letterbox
                                     (scaled whole, centred, padded; the default) or stretch
              --rotation DEGREES     the photo was turned clockwise by 0, 90, 180 or 270
                                     degrees before it was fitted; boxes come back in
                                     the turned photo
              --mask-size SIZE       where masks are given: grid (the prototypes'),
                                     input, or photo (its pixels); the default is photo
                                     with --image, input without
              --names FILE           the class names, one a line, for the table, the JSON
                                     and the labels
              --help                 show this help

            Preparing an input instead: detect --prepare PHOTO or --yuv FRAME, with
            --out FILE.npy; see detect --prepare --help.

            Exit status: 0 on success, 2 for a bad argument or file, 1 otherwise.
            """;

    /** Where the picture goes, or null for none. */
    Path picture() {
        return png;
    }

    InputSize inputSize() {
        return tensor.inputSize();
    }

    static Options parse(String... args) throws BadInputException {
        Parser parser = new Parser();
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            if (!arg.startsWith("-")) {
                parser.tensorFile(arg);
                continue;
            }
            int equals = arg.indexOf('=');
            String name = equals < 0 ? arg : arg.substring(0, equals);
            String value = equals < 0 ? null : arg.substring(equals + 1);
            if (!isValued(name)) {
                parser.flag(name, value);
                continue;
            }
            if (value == null) {
                value = i + 1 < args.length ? args[++i] : "";
                refuseOptionLike(name, value);
            }
            if (value.isEmpty()) {
                throw new BadInputException(name + " needs a value");
            }
            parser.valued(name, value);
        }
        return parser.options();
    }

    private static boolean isValued(String name) {
        return switch (name) {
            case "--input-size", "--conf", "--overlap", "--png", "--image", "--fit", "--names", "--layout",
                    "--scale", "--zero-point", "--keypoints", "--mask-coefficients", "--masks", "--prototypes",
                    "--prototype-scale", "--prototype-zero-point", "--rotation", "--mask-size",
                    "--max-detections", "--class-offset" -> true;
            default -> false;
        };
    }

    // "--png --json" is a forgotten file name, not a picture called --json. A
    // negative number for a numeric option is left to the range check, which names it.
    private static void refuseOptionLike(String name, String value) throws BadInputException {
        boolean fileName = name.equals("--png") || name.equals("--image") || name.equals("--names")
                || name.equals("--masks");
        if (!value.startsWith("-") || !fileName && isNumber(value)) {
            return;
        }
        String hint = fileName ? " (for a file of that name write ./" + value + ")" : "";
        throw new BadInputException(name + " needs a value, but '" + value + "' looks like an option" + hint);
    }

    private static boolean isNumber(String value) {
        try {
            Float.parseFloat(value);
            return true;
        } catch (NumberFormatException e) {
            return false;
        }
    }

    static Path path(String name, String value) throws BadInputException {
        try {
            return Path.of(value);
        } catch (InvalidPathException e) {
            throw new BadInputException(name + ": '" + value + "' is not a usable file name");
        }
    }

    /** The constant whose word is {@code value}. */
    static <E extends Enum<E> & OptionValue> E choice(String name, String value, E[] choices)
            throws BadInputException {
        for (E choice : choices) {
            if (choice.option().equals(value)) {
                return choice;
            }
        }
        String words = Arrays.stream(choices).map(OptionValue::option).collect(Collectors.joining(" or "));
        throw new BadInputException(name + " must be " + words + ", not '" + value + "'");
    }

    private static final class Parser {
        private Path tensorFile;
        private Layout layout = Layout.ROWS;
        private boolean objectness = true;
        private Float scale;
        private Integer zeroPoint;
        private Keypoints keypoints;
        private int maskCoefficients;
        private Path masks;
        private PrototypeLayout prototypes;
        private Float prototypeScale;
        private Integer prototypeZeroPoint;
        private InputSize inputSize = InputSize.DEFAULT;
        private boolean boxesInPixels;
        private boolean ownArea;
        private boolean agnostic;
        private double conf = DEFAULT_CONF;
        private double overlap = DEFAULT_OVERLAP;
        private boolean endToEnd;
        private boolean suppressEndToEnd;
        private boolean multiLabel;
        private float classOffset;
        private boolean strictThresholds;
        private boolean validationConventions;
        private boolean json;
        private Path png;
        private Path image;
        private Path names;
        private Fit fit = Fit.LETTERBOX;
        private boolean help;
        private int rotation;
        private MaskSize maskSize;
        private int maxDetections = DEFAULT_MAX_DETECTIONS;

        void tensorFile(String arg) throws BadInputException {
            if (tensorFile != null) {
                throw new BadInputException("give one tensor file, not both '" + tensorFile + "' and '" + arg + "'");
            }
            tensorFile = path("the tensor file", arg);
        }

        void flag(String name, String value) throws BadInputException {
            switch (name) {
                case "--json" -> json = true;
                case "--help", "-h" -> help = true;
                case "--no-objectness" -> objectness = false;
                case "--pixels" -> boxesInPixels = true;
                // The last of the two rules given counts.
                case "--iou" -> ownArea = false;
                case "--own-area" -> ownArea = true;
                case "--agnostic" -> agnostic = true;
                case "--end-to-end" -> endToEnd = true;
                case "--suppress-end-to-end" -> suppressEndToEnd = true;
                case "--multi-label" -> multiLabel = true;
                case "--strict-thresholds" -> strictThresholds = true;
                case "--validation-conventions" -> validationConventions = true;
                default -> throw new BadInputException("unknown option '" + name + "' (see --help)");
            }
            if (value != null) {
                throw new BadInputException(name + " takes no value");
            }
        }

        void valued(String name, String value) throws BadInputException {
            switch (name) {
                case "--input-size" -> inputSize = InputSize.parse(value);
                case "--layout" -> layout = choice(name, value, Layout.values());
                case "--scale" -> scale = scale(name, value);
                case "--zero-point" -> zeroPoint = zeroPoint(name, value);
                case "--keypoints" -> keypoints = Keypoints.parse(value);
                case "--mask-coefficients" -> maskCoefficients = count(name, value);
                case "--masks" -> masks = path(name, value);
                case "--prototypes" -> prototypes = choice(name, value, PrototypeLayout.values());
                case "--prototype-scale" -> prototypeScale = scale(name, value);
                case "--prototype-zero-point" -> prototypeZeroPoint = zeroPoint(name, value);
                case "--conf" -> conf = threshold(name, value);
                case "--overlap" -> overlap = threshold(name, value);
                case "--png" -> png = path(name, value);
                case "--fit" -> fit = choice(name, value, Fit.values());
                case "--names" -> names = path(name, value);
                case "--class-offset" -> classOffset = scale(name, value);
                case "--rotation" -> rotation = rotation(name, value);
                case "--mask-size" -> maskSize = choice(name, value, MaskSize.values());
                case "--max-detections" -> maxDetections = maxDetections(name, value);
                default -> image = path(name, value);
            }
        }

        Options options() throws BadInputException {
            Quantization quantization = Quantization.of("--scale", scale, "--zero-point", zeroPoint);
            if (suppressEndToEnd && !endToEnd) {
                throw new BadInputException("--suppress-end-to-end needs --end-to-end too");
            }
            if (endToEnd && (!objectness || layout != Layout.ROWS)) {
                throw new BadInputException("--end-to-end rows hold a score, not an objectness, one row an "
                        + "anchor: no --no-objectness or --layout columns with it");
            }
            TensorOptions tensor = new TensorOptions(layout, objectness, quantization, inputSize, boxesInPixels,
                    ownArea, agnostic, keypoints, maskCoefficients, endToEnd);
            return new Options(tensorFile, tensor, conf, overlap, conventions(), json, png, image, fit, names,
                    maskOptions(), frameOptions(), help);
        }

        // The preset sets what it names; the cap's default is already the families'.
        private Conventions conventions() {
            return validationConventions
                    ? new Conventions(true, SuppressionSettings.FAMILY_CLASS_OFFSET, true, suppressEndToEnd)
                    : new Conventions(multiLabel, classOffset, strictThresholds, suppressEndToEnd);
        }

        private FrameOptions frameOptions() throws BadInputException {
            if (rotation != 0 && image == null) {
                throw new BadInputException("--rotation needs --image too");
            }
            if (maskSize != null && masks == null) {
                throw new BadInputException("--mask-size needs --masks too");
            }
            if (maskSize == MaskSize.PHOTO && image == null) {
                throw new BadInputException("--mask-size photo needs --image too");
            }
            MaskSize size = maskSize != null ? maskSize : image != null ? MaskSize.PHOTO : MaskSize.INPUT;
            return new FrameOptions(rotation, size, maxDetections);
        }

        private MaskOptions maskOptions() throws BadInputException {
            Quantization quantization = Quantization.of("--prototype-scale", prototypeScale, "--prototype-zero-point",
                    prototypeZeroPoint);
            if (masks == null) {
                String needless = prototypes != null ? "--prototypes"
                        : prototypeScale != null ? "--prototype-scale"
                        : prototypeZeroPoint != null ? "--prototype-zero-point" : null;
                if (needless != null) {
                    throw new BadInputException(needless + " needs --masks too");
                }
                return null;
            }
            if (maskCoefficients == 0) {
                throw new BadInputException("--masks needs --mask-coefficients too");
            }
            return new MaskOptions(masks, prototypes, quantization);
        }
    }

    static float scale(String name, String value) throws BadInputException {
        try {
            float scale = Float.parseFloat(value.strip());
            if (scale > 0f && Float.isFinite(scale)) {
                return scale;
            }
        } catch (NumberFormatException e) {
            // reported below, like a number out of range
        }
        throw new BadInputException(name + " must be a finite number above 0, not '" + value + "'");
    }

    // Its range depends on the file's element type, checked once the file is read.
    static int zeroPoint(String name, String value) throws BadInputException {
        try {
            return Integer.parseInt(value.strip());
        } catch (NumberFormatException e) {
            throw new BadInputException(name + " must be a whole number, not '" + value + "'");
        }
    }

    private static int count(String name, String value) throws BadInputException {
        try {
            int count = Integer.parseInt(value.strip());
            if (count >= 1) {
                return count;
            }
        } catch (NumberFormatException e) {
            // reported below, like a count out of range
        }
        throw new BadInputException(name + " must be a whole number of at least 1, not '" + value + "'");
    }

    private static int rotation(String name, String value) throws BadInputException {
        switch (value.strip()) {
            case "0", "90", "180", "270" -> {
                return Integer.parseInt(value.strip());
            }
            default -> throw new BadInputException(name + " must be 0, 90, 180 or 270, not '" + value + "'");
        }
    }

    private static int maxDetections(String name, String value) throws BadInputException {
        int count = count(name, value);
        if (count > MAX_DETECTIONS) {
            throw new BadInputException(name + " must be at most " + MAX_DETECTIONS + ", not '" + value + "'");
        }
        return count;
    }

    // A double: the strict overlap test compares with it as given.
    private static double threshold(String name, String value) throws BadInputException {
        try {
            double threshold = Double.parseDouble(value.strip());
            // NaN fails both comparisons and is refused with the rest.
            if (threshold >= 0 && threshold <= 1) {
                return threshold;
            }
        } catch (NumberFormatException e) {
            // reported below, like an out-of-range number
        }
        throw new BadInputException(name + " must be a number from 0 to 1, not '" + value + "'");
    }
}
