package com.tovu.ai.lumeno.od;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.IntBuffer;

/**
 * The detections of a {@link Detector}'s last call, highest score first, read through typed
 * readers: each one's box, score, class and anchor, its keypoints, and its mask. Made by
 * {@link Detector#newResults()} and reused for every frame: its memory is fixed when it is
 * made, and reading creates no Java object. One call at a time may write it.
 *
 * <p>Boxes and keypoints are in the upright frame's pixels when the detector has a
 * {@link FrameGeometry}, in input pixels otherwise. A mask is kept over a window of its
 * plane (the grid, the input or the frame, as {@link DetectorOptions.MaskSize} says) that
 * covers its box; every pixel outside the window is outside the mask.
 *
 * <pre>{@code
 * for (int i = 0; i < results.count(); ++i) {
 *     float left = results.left(i);
 *     int cls = results.classIndex(i);
 *     float noseX = results.keypointX(i, 0);
 *     boolean inside = results.hasMask(i) && results.maskPixel(i, x, y);
 * }
 * }</pre>
 */
public final class Detections {
    // One row: left, top, right, bottom, score and the class, six float32 values.
    private static final int ROW_BYTES = 6 * Float.BYTES;
    // One mask window: left, top, width, height, and its first byte in the mask memory.
    private static final int WINDOW_BYTES = 5 * Integer.BYTES;

    /** Where each part lies in the results' memory, the same for every results of a detector. */
    static final class Layout {
        static final int WORDS = 7;

        final int capacity;
        final int keypoints;
        final int keypointValues;
        final int planeWidth;
        final int planeHeight;
        final int rows;
        final int anchors;
        final int keypointRows;
        final int windows;
        final int maskMemory;
        final int maskBytes;
        final int totalBytes;

        private Layout(int capacity, int keypoints, int keypointValues, int planeWidth, int planeHeight,
                long maskBytes) {
            this.capacity = capacity;
            this.keypoints = keypoints;
            this.keypointValues = keypointValues;
            this.planeWidth = planeWidth;
            this.planeHeight = planeHeight;
            long rowsAt = 0;
            long anchorsAt = rowsAt + (long) capacity * ROW_BYTES;
            long keypointsAt = anchorsAt + (long) capacity * Integer.BYTES;
            long windowsAt = keypointsAt + (long) capacity * keypoints * keypointValues * Float.BYTES;
            long maskAt = windowsAt + (long) capacity * WINDOW_BYTES;
            long total = maskAt + maskBytes;
            if (total > Integer.MAX_VALUE) {
                throw new IllegalArgumentException(String.format(
                        "the results take %d bytes; a ByteBuffer holds at most %d", total, Integer.MAX_VALUE));
            }
            this.rows = (int) rowsAt;
            this.anchors = (int) anchorsAt;
            this.keypointRows = (int) keypointsAt;
            this.windows = (int) windowsAt;
            this.maskMemory = (int) maskAt;
            this.maskBytes = (int) maskBytes;
            this.totalBytes = (int) total;
        }

        static Layout of(DetectorOptions options) {
            OutputFormat format = options.format;
            int capacity = options.suppression.maxDetections();
            PrototypeFormat prototypes = options.prototypes;
            if (prototypes == null) {
                return new Layout(capacity, format.keypoints, format.keypointValues, 0, 0, 0);
            }
            int width;
            int height;
            switch (options.maskSize) {
                case GRID:
                    width = prototypes.width;
                    height = prototypes.height;
                    break;
                case INPUT:
                    width = format.inputWidth;
                    height = format.inputHeight;
                    break;
                default:
                    width = options.geometry.uprightWidth();
                    height = options.geometry.uprightHeight();
                    break;
            }
            long plane = (long) width * height;
            long bytes = options.maskMemory > 0 ? options.maskMemory
                    : plane * (options.maskSize == DetectorOptions.MaskSize.GRID
                            ? Math.min(capacity, SuppressionSettings.DEFAULT_MAX_DETECTIONS)
                            : DetectorOptions.DEFAULT_MASK_PLANES);
            return new Layout(capacity, format.keypoints, format.keypointValues, width, height, bytes);
        }

        /** The record's words of the layout: each part's first byte, the mask bytes, the total. */
        void writeTo(IntBuffer words) {
            words.put(rows).put(anchors).put(keypointRows).put(windows).put(maskMemory).put(maskBytes)
                    .put(totalBytes);
        }
    }

    final Layout layout;
    final ByteBuffer memory;
    int count;

    Detections(Layout layout) {
        this.layout = layout;
        this.memory = ByteBuffer.allocateDirect(layout.totalBytes).order(ByteOrder.nativeOrder());
    }

    /** @return the detections of the last call */
    public int count() {
        return count;
    }

    /** @return the most detections these results hold: the detector's cap */
    public int capacity() {
        return layout.capacity;
    }

    private int row(int detection) {
        if (detection < 0 || detection >= count) {
            throw new IndexOutOfBoundsException("detection " + detection + " of " + count);
        }
        return layout.rows + detection * ROW_BYTES;
    }

    /**
     * @param detection 0 to {@link #count()} - 1
     * @return the box's left edge
     * @throws IndexOutOfBoundsException "detection 7 of 7", the numbers those of the call
     */
    public float left(int detection) {
        return memory.getFloat(row(detection));
    }

    /**
     * @param detection as {@link #left}
     * @return the box's top edge
     * @throws IndexOutOfBoundsException as {@link #left}
     */
    public float top(int detection) {
        return memory.getFloat(row(detection) + Float.BYTES);
    }

    /**
     * @param detection as {@link #left}
     * @return the box's right edge
     * @throws IndexOutOfBoundsException as {@link #left}
     */
    public float right(int detection) {
        return memory.getFloat(row(detection) + 2 * Float.BYTES);
    }

    /**
     * @param detection as {@link #left}
     * @return the box's bottom edge
     * @throws IndexOutOfBoundsException as {@link #left}
     */
    public float bottom(int detection) {
        return memory.getFloat(row(detection) + 3 * Float.BYTES);
    }

    /**
     * @param detection as {@link #left}
     * @return the detection's score
     * @throws IndexOutOfBoundsException as {@link #left}
     */
    public float score(int detection) {
        return memory.getFloat(row(detection) + 4 * Float.BYTES);
    }

    /**
     * @param detection as {@link #left}
     * @return the detection's class index
     * @throws IndexOutOfBoundsException as {@link #left}
     */
    public int classIndex(int detection) {
        return (int) memory.getFloat(row(detection) + 5 * Float.BYTES);
    }

    /**
     * @param detection as {@link #left}
     * @return the index of the anchor the detection comes from, in the tensor
     * @throws IndexOutOfBoundsException as {@link #left}
     */
    public int anchor(int detection) {
        row(detection);
        return memory.getInt(layout.anchors + detection * Integer.BYTES);
    }

    /** @return the keypoints of each detection, 0 without them */
    public int keypointCount() {
        return layout.keypoints;
    }

    private int keypoint(int detection, int keypoint, int value) {
        row(detection);
        if (keypoint < 0 || keypoint >= layout.keypoints) {
            throw new IndexOutOfBoundsException("keypoint " + keypoint + " of " + layout.keypoints);
        }
        return layout.keypointRows
                + ((detection * layout.keypoints + keypoint) * layout.keypointValues + value) * Float.BYTES;
    }

    /**
     * @param detection as {@link #left}
     * @param keypoint 0 to {@link #keypointCount()} - 1
     * @return the keypoint's x, mapped as the box is
     * @throws IndexOutOfBoundsException "keypoint 17 of 17", or as {@link #left}
     */
    public float keypointX(int detection, int keypoint) {
        return memory.getFloat(keypoint(detection, keypoint, 0));
    }

    /**
     * @param detection as {@link #left}
     * @param keypoint as {@link #keypointX}
     * @return the keypoint's y, mapped as the box is
     * @throws IndexOutOfBoundsException as {@link #keypointX}
     */
    public float keypointY(int detection, int keypoint) {
        return memory.getFloat(keypoint(detection, keypoint, 1));
    }

    /**
     * @param detection as {@link #left}
     * @param keypoint as {@link #keypointX}
     * @return the keypoint's visibility as the network gives it, or NaN when its keypoints
     *     have only x and y
     * @throws IndexOutOfBoundsException as {@link #keypointX}
     */
    public float keypointVisibility(int detection, int keypoint) {
        int at = keypoint(detection, keypoint, 0);
        return layout.keypointValues == 3 ? memory.getFloat(at + 2 * Float.BYTES) : Float.NaN;
    }

    /** @return the width of the plane masks lie in: the grid's, the input's or the frame's; 0 without masks */
    public int maskPlaneWidth() {
        return layout.planeWidth;
    }

    /** @return the height of the plane masks lie in; 0 without masks */
    public int maskPlaneHeight() {
        return layout.planeHeight;
    }

    private int window(int detection, int word) {
        row(detection);
        if (layout.planeWidth == 0) {
            throw new IllegalStateException("these results hold no masks");
        }
        return memory.getInt(layout.windows + detection * WINDOW_BYTES + word * Integer.BYTES);
    }

    /**
     * @param detection as {@link #left}
     * @return whether the detection's mask is kept: false when the mask memory ran out before
     *     it (see {@link DetectorOptions#maskMemory})
     * @throws IndexOutOfBoundsException as {@link #left}
     * @throws IllegalStateException "these results hold no masks"
     */
    public boolean hasMask(int detection) {
        return window(detection, 4) >= 0;
    }

    /**
     * @param detection as {@link #left}
     * @return the left edge of the mask's window in its plane
     * @throws IndexOutOfBoundsException as {@link #left}
     * @throws IllegalStateException as {@link #hasMask}
     */
    public int maskLeft(int detection) {
        return window(detection, 0);
    }

    /**
     * @param detection as {@link #left}
     * @return the top edge of the mask's window
     * @throws IndexOutOfBoundsException as {@link #left}
     * @throws IllegalStateException as {@link #hasMask}
     */
    public int maskTop(int detection) {
        return window(detection, 1);
    }

    /**
     * @param detection as {@link #left}
     * @return the width of the mask's window, 0 for an empty box or a mask not kept
     * @throws IndexOutOfBoundsException as {@link #left}
     * @throws IllegalStateException as {@link #hasMask}
     */
    public int maskWidth(int detection) {
        return window(detection, 2);
    }

    /**
     * @param detection as {@link #left}
     * @return the height of the mask's window, 0 for an empty box or a mask not kept
     * @throws IndexOutOfBoundsException as {@link #left}
     * @throws IllegalStateException as {@link #hasMask}
     */
    public int maskHeight(int detection) {
        return window(detection, 3);
    }

    /**
     * @param detection as {@link #left}
     * @param x a column of the plane: any value, those outside the window being outside
     * @param y a row of the plane, likewise
     * @return whether the pixel is inside the mask
     * @throws IndexOutOfBoundsException as {@link #left}
     * @throws IllegalStateException as {@link #hasMask}
     */
    public boolean maskPixel(int detection, int x, int y) {
        int column = x - window(detection, 0);
        int line = y - window(detection, 1);
        int width = window(detection, 2);
        if (column < 0 || line < 0 || column >= width || line >= window(detection, 3)) {
            return false;
        }
        return memory.get(layout.maskMemory + window(detection, 4) + line * width + column) != 0;
    }

    /**
     * Copies row {@code y} of the mask's window, one byte a pixel, 1 inside and 0 outside:
     * {@link #maskWidth} bytes, for columns {@link #maskLeft} on.
     *
     * @param detection as {@link #left}
     * @param y a row of the plane within the window: {@link #maskTop} to
     *     {@code maskTop + maskHeight - 1}
     * @param row where the bytes go
     * @param offset the first of them in {@code row}
     * @throws IndexOutOfBoundsException "row 12 of the window 0 to 9", or when {@code row}
     *     does not hold them, or as {@link #left}
     * @throws IllegalStateException as {@link #hasMask}
     */
    public void maskRow(int detection, int y, byte[] row, int offset) {
        int line = y - window(detection, 1);
        int height = window(detection, 3);
        if (line < 0 || line >= height) {
            int top = window(detection, 1);
            throw new IndexOutOfBoundsException("row " + y + " of the window " + top + " to " + (top + height - 1));
        }
        int width = window(detection, 2);
        if (offset < 0 || offset > row.length - width) {
            throw new IndexOutOfBoundsException(
                    width + " bytes from " + offset + " do not fit a row of " + row.length);
        }
        int first = layout.maskMemory + window(detection, 4) + line * width;
        for (int column = 0; column < width; ++column) {
            row[offset + column] = memory.get(first + column);
        }
    }
}
