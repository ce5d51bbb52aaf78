package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.FrameGeometry;
import com.tovu.ai.lumeno.od.InputPreparation;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.Locale;

/** detect --prepare and --yuv: the network's input from a photo or a raw camera frame, saved with NumPy's layout. */
final class Prepare {
    private Prepare() {}

    static int run(String[] args, PrintStream out, PrintStream err) {
        PrepareOptions options = null;
        try {
            options = PrepareOptions.parse(args);
            if (options.help()) {
                out.print(PrepareOptions.USAGE);
                return 0;
            }
            ByteBuffer tensor = prepared(options, out);
            NpyWriter.write(options.out(), descr(options.inputType()), shape(options), tensor);
            return 0;
        } catch (BadInputException e) {
            err.println("detect: " + e.getMessage());
            return Detect.BAD_INPUT;
        } catch (IOException e) {
            err.println("detect: cannot write the input to " + options.out() + ": " + Reasons.of(e));
            return Detect.FAILURE;
        }
    }

    private static ByteBuffer prepared(PrepareOptions options, PrintStream out) throws BadInputException {
        BufferedImage photo = options.photo() == null ? null : Photo.read(options.photo());
        int width = photo == null ? options.frameSize().width() : photo.getWidth();
        int height = photo == null ? options.frameSize().height() : photo.getHeight();
        InputSize input = options.inputSize();
        FrameGeometry geometry = (options.fit() == Fit.LETTERBOX
                ? FrameGeometry.letterbox(width, height, input.width(), input.height())
                : FrameGeometry.stretch(width, height, input.width(), input.height()))
                .rotated(options.rotation());
        InputPreparation preparation = preparation(options, geometry);
        ByteBuffer tensor = preparation.newTensor();
        if (photo != null) {
            preparation.fromRgba(rgba(photo), 4 * width, tensor);
        } else {
            YuvFrame frame = YuvFrame.read(options.yuv(), width, height, options.yuvLayout());
            preparation.fromYuv(frame.y(), width, frame.u(), frame.v(), frame.uvRowStride(), frame.uvPixelStride(),
                    tensor);
        }
        out.printf(Locale.ROOT, "input written to %s (%s %s %s; the frame resized to %d x %d at %d, %d)%n",
                options.out(), String.join(" x ", dims(shape(options))), options.layout().name().toLowerCase(Locale.ROOT),
                options.inputType().name().toLowerCase(Locale.ROOT), geometry.resizedWidth(),
                geometry.resizedHeight(), geometry.padLeft(), geometry.padTop());
        return tensor;
    }

    private static InputPreparation preparation(PrepareOptions options, FrameGeometry geometry)
            throws BadInputException {
        InputPreparation.Builder builder = InputPreparation.builder(geometry).inputType(options.inputType())
                .layout(options.layout()).channels(options.channels()).padValue(options.padValue());
        if (options.scale() != null || options.zeroPoint() != null) {
            int zeroPoint = options.inputType() == InputPreparation.InputType.INT8 ? -128 : 0;
            builder.quantization(options.scale() == null ? InputPreparation.DEFAULT_SCALE : options.scale(),
                    options.zeroPoint() == null ? zeroPoint : options.zeroPoint());
        }
        try {
            return builder.build();
        } catch (IllegalArgumentException e) {
            throw new BadInputException("--input-zero-point: " + e.getMessage());
        }
    }

    // Bitmap.copyPixelsToBuffer's byte order: R, G, B, A.
    private static ByteBuffer rgba(BufferedImage photo) {
        ByteBuffer pixels = ByteBuffer.allocateDirect(4 * photo.getWidth() * photo.getHeight());
        for (int y = 0; y < photo.getHeight(); y++) {
            for (int x = 0; x < photo.getWidth(); x++) {
                int argb = photo.getRGB(x, y);
                pixels.put((byte) (argb >> 16)).put((byte) (argb >> 8)).put((byte) argb).put((byte) (argb >>> 24));
            }
        }
        return pixels.clear();
    }

    private static String descr(InputPreparation.InputType type) {
        return switch (type) {
            case FLOAT32 -> ByteOrder.nativeOrder() == ByteOrder.LITTLE_ENDIAN ? "<f4" : ">f4";
            case UINT8 -> "|u1";
            case INT8 -> "|i1";
        };
    }

    private static int[] shape(PrepareOptions options) {
        int width = options.inputSize().width();
        int height = options.inputSize().height();
        return options.layout() == InputPreparation.Layout.NCHW
                ? new int[] {1, 3, height, width}
                : new int[] {1, height, width, 3};
    }

    private static String[] dims(int[] shape) {
        String[] dims = new String[shape.length];
        for (int i = 0; i < shape.length; i++) {
            dims[i] = Integer.toString(shape[i]);
        }
        return dims;
    }
}
