package com.tovu.ai.lumeno.bench;

import java.nio.ByteBuffer;

/**
 * The network's input made in plain Java as apps write it: a pixel loop into ARGB ints (the
 * YUV_420_888 conversion in floats, as the snippets apps copy do it), then their own bilinear
 * into the letterbox, in floats. Arrays are allocated once, so only the work is timed.
 */
final class JavaInput {
    private final int width;
    private final int height;
    private final int inputWidth;
    private final int inputHeight;
    private final int resizedWidth;
    private final int resizedHeight;
    private final int padLeft;
    private final int padTop;
    private final int[] argb;

    JavaInput(int width, int height, int inputWidth, int inputHeight, int resizedWidth, int resizedHeight,
            int padLeft, int padTop) {
        this.width = width;
        this.height = height;
        this.inputWidth = inputWidth;
        this.inputHeight = inputHeight;
        this.resizedWidth = resizedWidth;
        this.resizedHeight = resizedHeight;
        this.padLeft = padLeft;
        this.padTop = padTop;
        this.argb = new int[width * height];
    }

    void fromYuv(ByteBuffer y, int yRowStride, ByteBuffer u, ByteBuffer v, int uvRowStride, int uvPixelStride) {
        for (int row = 0; row < height; row++) {
            for (int x = 0; x < width; x++) {
                int chroma = (row >> 1) * uvRowStride + (x >> 1) * uvPixelStride;
                float luma = 1.164f * ((y.get(row * yRowStride + x) & 0xff) - 16);
                int cb = (u.get(chroma) & 0xff) - 128;
                int cr = (v.get(chroma) & 0xff) - 128;
                int r = clamp(Math.round(luma + 1.596f * cr));
                int g = clamp(Math.round(luma - 0.391f * cb - 0.813f * cr));
                int b = clamp(Math.round(luma + 2.018f * cb));
                argb[row * width + x] = 0xff000000 | r << 16 | g << 8 | b;
            }
        }
    }

    void fromRgba(ByteBuffer rgba, int rowStride) {
        for (int row = 0; row < height; row++) {
            for (int x = 0; x < width; x++) {
                int at = row * rowStride + 4 * x;
                argb[row * width + x] = (rgba.get(at + 3) & 0xff) << 24 | (rgba.get(at) & 0xff) << 16
                        | (rgba.get(at + 1) & 0xff) << 8 | (rgba.get(at + 2) & 0xff);
            }
        }
    }

    private static int clamp(int value) {
        return value < 0 ? 0 : Math.min(value, 255);
    }

    /** Channel {@code shift} (16 red, 8 green, 0 blue) of the resized frame at (ox, oy), 0 to 255. */
    private float bilinear(int ox, int oy, int shift) {
        float sx = Math.max(0, (ox + 0.5f) * width / resizedWidth - 0.5f);
        float sy = Math.max(0, (oy + 0.5f) * height / resizedHeight - 0.5f);
        int x0 = Math.min((int) sx, width - 1);
        int y0 = Math.min((int) sy, height - 1);
        int x1 = Math.min(x0 + 1, width - 1);
        int y1 = Math.min(y0 + 1, height - 1);
        float fx = sx - x0;
        float fy = sy - y0;
        float top = (1 - fx) * (argb[y0 * width + x0] >> shift & 0xff) + fx * (argb[y0 * width + x1] >> shift & 0xff);
        float bottom = (1 - fx) * (argb[y1 * width + x0] >> shift & 0xff) + fx * (argb[y1 * width + x1] >> shift & 0xff);
        return (1 - fy) * top + fy * bottom;
    }

    private boolean inside(int x, int y) {
        return x >= padLeft && x < padLeft + resizedWidth && y >= padTop && y < padTop + resizedHeight;
    }

    /** Float32 NCHW, RGB, byte / 255, padded with 114. */
    void letterboxFloats(float[] out) {
        int plane = inputWidth * inputHeight;
        for (int y = 0; y < inputHeight; y++) {
            for (int x = 0; x < inputWidth; x++) {
                boolean in = inside(x, y);
                for (int c = 0; c < 3; c++) {
                    float value = in ? Math.round(bilinear(x - padLeft, y - padTop, 16 - 8 * c)) : 114;
                    out[c * plane + y * inputWidth + x] = value / 255f;
                }
            }
        }
    }

    /** Uint8 NHWC, RGB, padded with 114. */
    void letterboxBytes(ByteBuffer out) {
        for (int y = 0; y < inputHeight; y++) {
            for (int x = 0; x < inputWidth; x++) {
                boolean in = inside(x, y);
                for (int c = 0; c < 3; c++) {
                    int value = in ? Math.round(bilinear(x - padLeft, y - padTop, 16 - 8 * c)) : 114;
                    out.put((y * inputWidth + x) * 3 + c, (byte) value);
                }
            }
        }
    }
}
