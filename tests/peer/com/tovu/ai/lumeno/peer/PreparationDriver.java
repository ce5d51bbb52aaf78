package com.tovu.ai.lumeno.peer;

import com.tovu.ai.lumeno.od.FrameGeometry;
import com.tovu.ai.lumeno.od.InputPreparation;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;

/**
 * Prepares the network's input for every line of a manifest, in one JVM, for the peer
 * comparison (tests/peer/compare_preparation.py). A line holds, separated by tabs:
 *
 * <pre>
 * frame-file tensor-file width height rotation crop-left crop-top crop-width crop-height
 *     input-width input-height letterbox|stretch float32|uint8|int8 scale zero-point
 *     nchw|nhwc rgb|bgr pad-value source
 * </pre>
 *
 * where source is {@code rgba ROW-STRIDE}, or {@code yuv Y-ROW-STRIDE UV-ROW-STRIDE
 * i420|nv21|nv12}: the frame file holds the Y plane, then the U plane and the V plane (i420),
 * or the interleaved chroma, V first (nv21) or U first (nv12), rows at their strides.
 */
public final class PreparationDriver {
    private PreparationDriver() {}

    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            throw new IllegalArgumentException("usage: PreparationDriver MANIFEST");
        }
        for (String line : Files.readAllLines(Path.of(args[0]))) {
            run(new ManifestLine(line));
        }
    }

    private static void run(ManifestLine fields) throws IOException {
        ByteBuffer frame = RawFiles.read(Path.of(fields.next()));
        Path tensorFile = Path.of(fields.next());
        int width = Integer.parseInt(fields.next());
        int height = Integer.parseInt(fields.next());
        int rotation = Integer.parseInt(fields.next());
        int[] crop = new int[4];
        for (int i = 0; i < crop.length; i++) {
            crop[i] = Integer.parseInt(fields.next());
        }
        int inputWidth = Integer.parseInt(fields.next());
        int inputHeight = Integer.parseInt(fields.next());
        FrameGeometry geometry = fields.choice("letterbox", "stretch")
                ? FrameGeometry.letterbox(width, height, inputWidth, inputHeight)
                : FrameGeometry.stretch(width, height, inputWidth, inputHeight);
        geometry = geometry.rotated(rotation).cropped(crop[0], crop[1], crop[2], crop[3]);
        InputPreparation.Builder builder = InputPreparation.builder(geometry)
                .inputType(InputPreparation.InputType.valueOf(fields.next().toUpperCase(Locale.ROOT)));
        float scale = Float.parseFloat(fields.next());
        int zeroPoint = Integer.parseInt(fields.next());
        InputPreparation preparation = builder.quantization(scale, zeroPoint)
                .layout(fields.choice("nchw", "nhwc") ? InputPreparation.Layout.NCHW : InputPreparation.Layout.NHWC)
                .channels(fields.choice("rgb", "bgr") ? InputPreparation.Channels.RGB : InputPreparation.Channels.BGR)
                .padValue(Integer.parseInt(fields.next()))
                .build();
        ByteBuffer tensor = preparation.newTensor();
        if (fields.choice("rgba", "yuv")) {
            int rowStride = Integer.parseInt(fields.next());
            fields.end();
            preparation.fromRgba(frame, rowStride, tensor);
        } else {
            int yRowStride = Integer.parseInt(fields.next());
            int uvRowStride = Integer.parseInt(fields.next());
            String layout = fields.next();
            fields.end();
            int chromaBytes = uvRowStride * ((height + 1) / 2);
            ByteBuffer y = frame.slice(0, yRowStride * height);
            int chroma = yRowStride * height;
            if (layout.equals("i420")) {
                preparation.fromYuv(y, yRowStride, frame.slice(chroma, chromaBytes),
                        frame.slice(chroma + chromaBytes, chromaBytes), uvRowStride, 1, tensor);
            } else {
                boolean vFirst = layout.equals("nv21");
                ByteBuffer first = frame.slice(chroma, chromaBytes);
                ByteBuffer second = frame.slice(chroma + 1, chromaBytes - 1);
                preparation.fromYuv(y, yRowStride, vFirst ? second : first, vFirst ? first : second,
                        uvRowStride, 2, tensor);
            }
        }
        RawFiles.write(tensorFile, tensor);
    }
}
