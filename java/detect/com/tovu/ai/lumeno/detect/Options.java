package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.tensors.OutputLayout;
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
        boolean help) {

    static final int DEFAULT_INPUT_SIZE = 640;
    static final float DEFAULT_CONF = 0.25f;
    static final float DEFAULT_OVERLAP = 0.45f;
    static final Path SAMPLE_PICTURE = Path.of("detections.png");
    // The library keeps classes apart by shifting each by 7680 pixels, which
    // holds only while every box fits in a 7679-pixel range.
    static final int MAX_INPUT_SIZE = OutputLayout.CLASS_SHIFT_STEP - 1;

    static final String USAGE = """
            Usage: detect [OPTIONS] [TENSOR.npy]

            Runs a detector's raw output through libnative-lib-lumeno and prints the
            detections. TENSOR.npy holds little-endian float32 values shaped
            (1, 25200, 10) or (25200, 10); without it, a built-in sample tensor is used
            and the picture goes to detections.png.

              --input-size N   the network's input size in pixels (default 640)
              --conf X         confidence threshold, 0 to 1 (default 0.25)
              --overlap X      overlap threshold, 0 to 1 (default 0.45)
              --json           print the detections as JSON instead of a table
              --png FILE       draw the detections into a PNG picture
              --image FILE     draw onto this PNG or JPEG, scaled to the input size
              --help           show this help

            Exit status: 0 on success, 2 for a bad argument or tensor file, 1 otherwise.
            """;

    /** Where the picture goes, or null for none. */
    Path picture() {
        if (png != null) {
            return png;
        }
        return tensorFile == null ? SAMPLE_PICTURE : null;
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
            case "--input-size", "--conf", "--overlap", "--png", "--image" -> true;
            default -> false;
        };
    }

    private static final class Parser {
        private Path tensorFile;
        private int inputSize = DEFAULT_INPUT_SIZE;
        private float conf = DEFAULT_CONF;
        private float overlap = DEFAULT_OVERLAP;
        private boolean json;
        private Path png;
        private Path image;
        private boolean help;

        void tensorFile(String arg) throws BadInputException {
            if (tensorFile != null) {
                throw new BadInputException("give one tensor file, not both '" + tensorFile + "' and '" + arg + "'");
            }
            tensorFile = Path.of(arg);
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
                case "--png" -> png = Path.of(value);
                default -> image = Path.of(value);
            }
        }

        Options options() throws BadInputException {
            Options options = new Options(tensorFile, inputSize, conf, overlap, json, png, image, help);
            if (!help && image != null && options.picture() == null) {
                throw new BadInputException("--image needs --png FILE to draw into");
            }
            return options;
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
