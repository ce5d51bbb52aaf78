package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.InputPreparation;
import java.nio.file.Path;
import java.util.Locale;

/**
 * The command line of detect --prepare and detect --yuv: what to read, how to fit it and
 * what tensor to write, checked before anything runs. {@code photo} or {@code yuv} is set,
 * never both; {@code scale} and {@code zeroPoint} are null unless given.
 */
record PrepareOptions(
        Path photo,
        Path yuv,
        InputSize frameSize,
        YuvLayout yuvLayout,
        int rotation,
        InputSize inputSize,
        Fit fit,
        InputPreparation.InputType inputType,
        Float scale,
        Integer zeroPoint,
        InputPreparation.Layout layout,
        InputPreparation.Channels channels,
        int padValue,
        Path out,
        boolean help) {

    static final String USAGE = """
            Usage: detect --prepare PHOTO [OPTIONS] --out FILE.npy
                   detect --yuv FRAME --frame-size WxH [OPTIONS] --out FILE.npy

            Writes the network's input tensor made from a photo (PNG or JPEG) or a raw
            YUV 4:2:0 frame, exactly as the detector families' Python pipelines prepare
            a photo with OpenCV. See docs/input-preparation.md.

              --input-size W|WxH     the network's input (default 640)
              --fit letterbox|stretch  how the upright frame is fitted (default letterbox)
              --input-type float32|uint8|int8  the tensor's elements (default float32)
              --input-scale S        the quantization of a uint8 or int8 input (default
              --input-zero-point Z   1/255 and 0 or -128: the byte, or the byte - 128)
              --input-layout nchw|nhwc  the dimensions' order (default nchw)
              --channels rgb|bgr     the channels' order (default rgb)
              --pad-value N          the letterbox's margins, 0 to 255 (default 114)
              --rotation 0|90|180|270  turn the frame clockwise first (default 0)
              --yuv-layout i420|nv21|nv12  the raw frame's chroma (default nv21)
              --out FILE.npy         where the tensor goes
            """;

    /** Whether the command line asks for an input rather than detections. */
    static boolean wanted(String... args) {
        for (String arg : args) {
            String name = arg.contains("=") ? arg.substring(0, arg.indexOf('=')) : arg;
            if (name.equals("--prepare") || name.equals("--yuv")) {
                return true;
            }
        }
        return false;
    }

    static PrepareOptions parse(String... args) throws BadInputException {
        Parser parser = new Parser();
        for (String arg : args) {
            parser.help |= arg.equals("--help") || arg.equals("-h");
        }
        for (int i = 0; i < args.length && !parser.help; i++) {
            String arg = args[i];
            int equals = arg.indexOf('=');
            String name = equals < 0 ? arg : arg.substring(0, equals);
            if (!name.startsWith("--")) {
                throw new BadInputException("unexpected argument '" + arg + "' (see --prepare --help)");
            }
            String value = equals >= 0 ? arg.substring(equals + 1) : i + 1 < args.length ? args[++i] : "";
            if (value.isEmpty() || equals < 0 && value.startsWith("--")) {
                throw new BadInputException(name + " needs a value");
            }
            parser.valued(name, value);
        }
        return parser.options();
    }

    private static final class Parser {
        private Path photo;
        private Path yuv;
        private InputSize frameSize;
        private YuvLayout yuvLayout;
        private Integer rotation;
        private InputSize inputSize = InputSize.DEFAULT;
        private Fit fit = Fit.LETTERBOX;
        private InputPreparation.InputType inputType = InputPreparation.InputType.FLOAT32;
        private Float scale;
        private Integer zeroPoint;
        private InputPreparation.Layout layout = InputPreparation.Layout.NCHW;
        private InputPreparation.Channels channels = InputPreparation.Channels.RGB;
        private int padValue = InputPreparation.DEFAULT_PAD_VALUE;
        private Path out;
        private boolean help;

        void valued(String name, String value) throws BadInputException {
            switch (name) {
                case "--prepare" -> photo = Options.path(name, value);
                case "--yuv" -> yuv = Options.path(name, value);
                case "--frame-size" -> frameSize = size(name, value);
                case "--yuv-layout" -> yuvLayout = Options.choice(name, value, YuvLayout.values());
                case "--rotation" -> rotation = rotation(value);
                case "--input-size" -> inputSize = InputSize.parse(value);
                case "--fit" -> fit = Options.choice(name, value, Fit.values());
                case "--input-type" -> inputType = word(name, value, InputPreparation.InputType.values());
                case "--input-scale" -> scale = Options.scale(name, value);
                case "--input-zero-point" -> zeroPoint = Options.zeroPoint(name, value);
                case "--input-layout" -> layout = word(name, value, InputPreparation.Layout.values());
                case "--channels" -> channels = word(name, value, InputPreparation.Channels.values());
                case "--pad-value" -> padValue = padValue(value);
                case "--out" -> out = Options.path(name, value);
                default -> throw new BadInputException("unknown option '" + name + "' with --prepare or --yuv "
                        + "(see --prepare --help)");
            }
        }

        PrepareOptions options() throws BadInputException {
            if (help) {
                return new PrepareOptions(null, null, null, null, 0, inputSize, fit, inputType, null, null, layout,
                        channels, padValue, null, true);
            }
            if ((photo == null) == (yuv == null)) {
                throw new BadInputException("give --prepare PHOTO or --yuv FRAME, one of them");
            }
            if (yuv != null && frameSize == null) {
                throw new BadInputException("--yuv needs --frame-size WxH");
            }
            if (yuv == null && (frameSize != null || yuvLayout != null)) {
                throw new BadInputException((frameSize != null ? "--frame-size" : "--yuv-layout") + " needs --yuv");
            }
            if (inputType == InputPreparation.InputType.FLOAT32 && (scale != null || zeroPoint != null)) {
                throw new BadInputException((scale != null ? "--input-scale" : "--input-zero-point")
                        + " is for a uint8 or int8 input, not float32");
            }
            if (out == null) {
                throw new BadInputException("--prepare and --yuv need --out FILE.npy");
            }
            return new PrepareOptions(photo, yuv, frameSize, yuvLayout == null ? YuvLayout.NV21 : yuvLayout,
                    rotation == null ? 0 : rotation, inputSize, fit, inputType, scale, zeroPoint, layout, channels,
                    padValue, out, false);
        }
    }

    private static <E extends Enum<E>> E word(String name, String value, E[] choices) throws BadInputException {
        StringBuilder words = new StringBuilder();
        for (E choice : choices) {
            String word = choice.name().toLowerCase(Locale.ROOT);
            if (word.equals(value)) {
                return choice;
            }
            words.append(words.length() == 0 ? "" : " or ").append(word);
        }
        throw new BadInputException(name + " must be " + words + ", not '" + value + "'");
    }

    private static InputSize size(String name, String value) throws BadInputException {
        String[] sides = value.strip().split("x", -1);
        try {
            if (sides.length == 2) {
                int width = Integer.parseInt(sides[0]);
                int height = Integer.parseInt(sides[1]);
                if (width >= 1 && height >= 1) {
                    return new InputSize(width, height);
                }
            }
        } catch (NumberFormatException e) {
            // reported below, like a size out of range
        }
        throw new BadInputException(name + " must be two whole numbers of at least 1 joined by x, as in 1920x1080, "
                + "not '" + value + "'");
    }

    private static int rotation(String value) throws BadInputException {
        switch (value.strip()) {
            case "0", "90", "180", "270" -> {
                return Integer.parseInt(value.strip());
            }
            default -> throw new BadInputException("--rotation must be 0, 90, 180 or 270, not '" + value + "'");
        }
    }

    private static int padValue(String value) throws BadInputException {
        try {
            int pad = Integer.parseInt(value.strip());
            if (pad >= 0 && pad <= 255) {
                return pad;
            }
        } catch (NumberFormatException e) {
            // reported below
        }
        throw new BadInputException("--pad-value must be a whole number from 0 to 255, not '" + value + "'");
    }
}
