package com.tovu.ai.lumeno.bench;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;

/**
 * Masks at the input size or on the frame in plain Java, as an app writes them for one model
 * (float32 channel-first prototypes): for each detection the whole grid summed, the whole map
 * resized bilinearly with half-pixel centres, then cropped and thresholded; new arrays each
 * call. The arithmetic follows the library's step for step, so the masks agree bit for bit.
 * {@code shape} is NativeMasks'.
 */
final class JavaPlaneMasks {
    private final int count;
    private final int gridHeight;
    private final int gridWidth;
    private final int width;
    private final int height;
    private final boolean frame;
    private final int firstRow;
    private final int firstColumn;
    private final int rows;
    private final int columns;
    private final float gridXScale;
    private final float gridYScale;

    JavaPlaneMasks(int[] shape, float gridXScale, float gridYScale) {
        this.count = shape[0];
        this.gridHeight = shape[1];
        this.gridWidth = shape[2];
        this.width = shape[3];
        this.height = shape[4];
        this.frame = shape[5] != 0;
        this.firstRow = shape[6];
        this.rows = shape[7] - shape[6];
        this.firstColumn = shape[8];
        this.columns = shape[9] - shape[8];
        this.gridXScale = gridXScale;
        this.gridYScale = gridYScale;
    }

    /** Each detection's whole-plane mask into {@code out}, one plane reused, 1 inside and 0 outside. */
    void write(ByteBuffer prototypes, ByteBuffer coefficients, ByteBuffer boxes, int detections, ByteBuffer out) {
        FloatBuffer protos = prototypes.duplicate().order(ByteOrder.nativeOrder()).asFloatBuffer();
        FloatBuffer c = coefficients.duplicate().order(ByteOrder.nativeOrder()).asFloatBuffer();
        FloatBuffer b = boxes.duplicate().order(ByteOrder.nativeOrder()).asFloatBuffer();
        int cells = gridHeight * gridWidth;
        for (int d = 0; d < detections; d++) {
            float left = b.get(4 * d);
            float top = b.get(4 * d + 1);
            float right = b.get(4 * d + 2);
            float bottom = b.get(4 * d + 3);
            float[] sums = new float[cells];
            for (int k = 0; k < count; k++) {
                float coefficient = c.get(d * count + k);
                for (int cell = 0; cell < cells; cell++) {
                    sums[cell] = sums[cell] + coefficient * protos.get(k * cells + cell);
                }
            }
            if (!frame) {
                int r0 = ceil(top * gridYScale, gridHeight);
                int r1 = ceil(bottom * gridYScale, gridHeight);
                int c0 = ceil(left * gridXScale, gridWidth);
                int c1 = ceil(right * gridXScale, gridWidth);
                for (int cell = 0; cell < cells; cell++) {
                    int row = cell / gridWidth;
                    int column = cell % gridWidth;
                    if (row < r0 || row >= r1 || column < c0 || column >= c1) {
                        sums[cell] = 0f;
                    }
                }
            }
            byte[] mask = new byte[width * height];
            for (int y = 0; y < height; y++) {
                float sy = Math.max((y + 0.5f) * ((float) rows / height) - 0.5f, 0f);
                int y0 = Math.min((int) sy, rows - 1);
                int y1 = Math.min(y0 + 1, rows - 1);
                float fy = sy - y0;
                for (int x = 0; x < width; x++) {
                    float sx = Math.max((x + 0.5f) * ((float) columns / width) - 0.5f, 0f);
                    int x0 = Math.min((int) sx, columns - 1);
                    int x1 = Math.min(x0 + 1, columns - 1);
                    float fx = sx - x0;
                    int upper = (firstRow + y0) * gridWidth + firstColumn;
                    int lower = (firstRow + y1) * gridWidth + firstColumn;
                    float a = (1f - fx) * sums[upper + x0] + fx * sums[upper + x1];
                    float z = (1f - fx) * sums[lower + x0] + fx * sums[lower + x1];
                    boolean inside = (1f - fy) * a + fy * z > 0f;
                    if (frame) {
                        inside = inside && x >= ceil(left, width) && x < ceil(right, width) && y >= ceil(top, height)
                                && y < ceil(bottom, height);
                    }
                    mask[y * width + x] = (byte) (inside ? 1 : 0);
                }
            }
            out.put(0, mask);
        }
    }

    // The pixels p of [0, limit) with p < edge end at ceil(edge); none for NaN or below 0.
    private static int ceil(float edge, int limit) {
        if (!(edge > 0f)) {
            return 0;
        }
        return edge < limit ? (int) Math.ceil(edge) : limit;
    }
}
