package com.tovu.ai.lumeno.tensors;

/**
 * The output layout of a single-stage detector at 640x640 input: 25200 rows of
 * {centre x, centre y, width, height, objectness, five class scores}. Rows come
 * stride by stride (8, 16, 32), anchor by anchor within a stride, then cell by
 * cell in row-major order; the methods that take an input size give the same
 * order at other sizes (see {@link OutputShape}). The one home of these
 * numbers on the Java side; the library's own are in
 * src/shared/tensor_layout.h, and the tests hold the two together.
 */
public final class OutputLayout {
    public static final int INPUT_SIZE = 640;
    public static final int ROWS = 25200;
    public static final int VALUES_PER_ROW = 10;
    public static final int CLASSES = 5;
    /** How many values a box takes: centre x, centre y, width, height, first in a row. */
    public static final int BOX_VALUES = 4;
    /** The position of the objectness, right after the box. */
    public static final int OBJECTNESS = BOX_VALUES;
    public static final int FIRST_CLASS_SCORE = OBJECTNESS + 1;
    /** Values of one result row: left, top, right, bottom, score, class. */
    public static final int VALUES_PER_RESULT = 6;
    /**
     * Boxes of class k are moved by k times this on both axes inside the
     * library, so that suppression never compares boxes of different classes.
     */
    public static final int CLASS_SHIFT_STEP = 7680;
    public static final int LEVELS = 3;
    public static final int ANCHORS_PER_CELL = 3;

    private static final int[] STRIDES = {8, 16, 32};

    // Width and height in pixels at 640 input, the usual anchors of such networks.
    private static final float[][][] ANCHORS = {
        {{10, 13}, {16, 30}, {33, 23}},
        {{30, 61}, {62, 45}, {59, 119}},
        {{116, 90}, {156, 198}, {373, 326}},
    };

    private OutputLayout() {}

    public static int stride(int level) {
        return STRIDES[level];
    }

    public static int gridSize(int level) {
        return gridSize(level, INPUT_SIZE);
    }

    public static int gridSize(int level, int inputSize) {
        return inputSize / STRIDES[level];
    }

    public static float anchorWidth(int level, int anchor) {
        return ANCHORS[level][anchor][0];
    }

    public static float anchorHeight(int level, int anchor) {
        return ANCHORS[level][anchor][1];
    }

    /** The first row of a stride level. */
    public static int levelStart(int level) {
        return levelStart(level, INPUT_SIZE);
    }

    /** The first row of a stride level at this input size; {@link #LEVELS} gives the row count. */
    public static int levelStart(int level, int inputSize) {
        int start = 0;
        for (int lower = 0; lower < level; lower++) {
            start += ANCHORS_PER_CELL * gridSize(lower, inputSize) * gridSize(lower, inputSize);
        }
        return start;
    }

    public static int rowIndex(int level, int anchor, int cellY, int cellX) {
        return rowIndex(level, anchor, cellY, cellX, INPUT_SIZE);
    }

    public static int rowIndex(int level, int anchor, int cellY, int cellX, int inputSize) {
        int grid = gridSize(level, inputSize);
        return levelStart(level, inputSize) + (anchor * grid + cellY) * grid + cellX;
    }
}
