package com.tovu.ai.lumeno.tensors;

/**
 * The output of the same network family at another input size or class count:
 * strides 8, 16 and 32 with three anchors each, so 640 input gives 25200 rows,
 * 416 gives 10647 and 320 gives 6300, each row 5 + {@code classes} values.
 */
public record OutputShape(int inputSize, int classes) {
    /** 640 input, five classes: the float[1][25200][10] of postprocess. */
    public static final OutputShape DEFAULT = new OutputShape(OutputLayout.INPUT_SIZE, OutputLayout.CLASSES);

    public OutputShape {
        if (inputSize <= 0 || inputSize % OutputLayout.stride(OutputLayout.LEVELS - 1) != 0) {
            throw new IllegalArgumentException("input size " + inputSize + " is not a positive multiple of 32");
        }
        if (classes < 1) {
            throw new IllegalArgumentException("classes " + classes + " is below 1");
        }
    }

    public int rows() {
        return OutputLayout.levelStart(OutputLayout.LEVELS, inputSize);
    }

    public int valuesPerRow() {
        return OutputLayout.FIRST_CLASS_SCORE + classes;
    }
}
