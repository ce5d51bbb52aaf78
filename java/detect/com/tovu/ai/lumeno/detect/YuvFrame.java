package com.tovu.ai.lumeno.detect;

import java.nio.ByteBuffer;
import java.nio.file.Path;

/**
 * A raw YUV 4:2:0 frame read whole: the Y plane, width bytes a row, then the chroma as
 * its layout says, (width + 1) / 2 samples a row; the planes as views of one direct buffer.
 */
record YuvFrame(ByteBuffer y, ByteBuffer u, ByteBuffer v, int uvRowStride, int uvPixelStride) {
    static YuvFrame read(Path file, int width, int height, YuvLayout layout) throws BadInputException {
        long luma = (long) width * height;
        long chromaSamples = (long) ((width + 1) / 2) * ((height + 1) / 2);
        long expected = luma + 2 * chromaSamples;
        byte[] bytes = InputFiles.read(file, "frames");
        if (bytes.length != expected) {
            throw new BadInputException(file + ": " + bytes.length + " bytes; a " + width + "x" + height + " "
                    + layout.option() + " frame holds " + expected);
        }
        ByteBuffer all = ByteBuffer.allocateDirect(bytes.length).put(bytes).clear();
        int first = (int) luma;
        int samples = (int) chromaSamples;
        int chromaWidth = (width + 1) / 2;
        ByteBuffer y = all.slice(0, first);
        return switch (layout) {
            case I420 -> new YuvFrame(y, all.slice(first, samples), all.slice(first + samples, samples), chromaWidth, 1);
            case NV21 -> new YuvFrame(y, all.slice(first + 1, 2 * samples - 1), all.slice(first, 2 * samples - 1),
                    2 * chromaWidth, 2);
            case NV12 -> new YuvFrame(y, all.slice(first, 2 * samples - 1), all.slice(first + 1, 2 * samples - 1),
                    2 * chromaWidth, 2);
        };
    }
}
