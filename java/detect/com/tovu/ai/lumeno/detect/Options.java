package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.tensors.OutputLayout;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;

/** The command line of detect, checked before anything runs. */
record Options(
        Path tensorFile,
        int inputSize,
        float confThreshold,
        float overlapThreshold,
        boolean json,
        Path png,
        Path image,
        Fit fit,
        boolean help) {

    static final int DEFAULT_INPUT_SIZE = 640;
    static final float DEFAULT_CONF = 0.25f;
    static final float DEFAULT_OVERLAP = 0.45f;
    // The library keeps classes apart by shifting each by 7680 pixels, which
    // holds only while every decoded corner lies within a range 7679 pixels wide.
    static final int MAX_INPUT_SIZE = OutputLayout.CLASS_SHIFT_STEP - 1;

    static final String USAGE = """
            Usage: detect [OPTIONS] [TENSOR.npy]

            Runs a detector's raw output through libnative-lib-lumeno and prints the
            detections. TENSOR.npy holds little-endian float32 values shaped
            (1, rows, 5 + classes) or (rows, 5 + classes), each row centre x, centre y,
            width, height, objectness and one score per class; without it, a built-in
            sample tensor of 25200 rows and 5 classes is used.

              --input-size N   the network's input size in pixels, 1 to 7679 (default 640)
              --conf X         confidence threshold, 0 to 1 (default 0.25)
              --overlap X      overlap threshold, 0 to 1 (default 0.45)
              --json           print the detections as JSON instead of a table
              --png FILE       draw the detections into a PNG picture (none without it)
              --image FILE     the photo the network saw (PNG or JPEG): the boxes are also
                               given in its pixels, and drawn onto it with --png
              --fit MODE       how the photo was fitted to the square input: letterbox
                               (scaled whole, centred, padded; the default) or stretch
              --help           show this help

            Exit status: 0 on success, 2 for a bad argument or file, 1 otherwise.
            """;

    /** Where the picture goes, or null for none. */
    Path picture() {
        return png;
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
            case "--input-size", "--conf", "--overlap", "--png", "--image", "--fit" -> true;
            default -> false;
        };
    }

    // "--png --json" is a forgotten file name, not a picture called --json. A
    // negative number for a numeric option is left to the range check, which names it.
    private static void refuseOptionLike(String name, String value) throws BadInputException {
        boolean fileName = name.equals("--png") || name.equals("--image");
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

    private static Path path(String name, String value) throws BadInputException {
        try {
            return Path.of(value);
        } catch (InvalidPathException e) {
            throw new BadInputException(name + ": '" + value + "' is not a usable file name");
        }
    }

    private static final class Parser {
        private Path tensorFile;
        private int inputSize = DEFAULT_INPUT_SIZE;
        private float conf = DEFAULT_CONF;
        private float overlap = DEFAULT_OVERLAP;
        private boolean json;
        private Path png;
        private Path image;
        private Fit fit = Fit.LETTERBOX;
        private boolean help;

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
                default -> throw new BadInputException("unknown option '" + name + "' (see --help)");
            }
            if (value != null) {
                throw new BadInputException(name + " takes no value");
            }
        }

        void valued(String name, String value) throws BadInputException {
            switch (name) {
                case "--input-size" -> inputSize = inputSize(value);
                case "--conf" -> conf = threshold(name, value);
                case "--overlap" -> overlap = threshold(name, value);
                case "--png" -> png = path(name, value);
                case "--fit" -> fit = Fit.of(value);
                default -> image = path(name, value);
            }
        }

        Options options() {
            return new Options(tensorFile, inputSize, conf, overlap, json, png, image, fit, help);
        }
    }

    private static int inputSize(String value) throws BadInputException {
        try {
            int size = Integer.parseInt(value.strip());
            if (size >= 1 && size <= MAX_INPUT_SIZE) {
                return size;
            }
        } catch (NumberFormatException e) {
            // reported below, like an out-of-range number
        }
        throw new BadInputException(
                "--input-size must be a whole number from 1 to " + MAX_INPUT_SIZE + ", not '" + value + "'");
    }

    private static float threshold(String name, String value) throws BadInputException {
        try {
            float threshold = Float.parseFloat(value.strip());
            // NaN fails both comparisons and is refused with the rest.
            if (threshold >= 0f && threshold <= 1f) {
                return threshold;
            }
        } catch (NumberFormatException e) {
            // reported below, like an out-of-range number
        }
        throw new BadInputException(name + " must be a number from 0 to 1, not '" + value + "'");
    }
}
