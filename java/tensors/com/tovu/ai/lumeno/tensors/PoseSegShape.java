package com.tovu.ai.lumeno.tensors;

/**
 * The output of an anchor-free pose or segmentation network at a square input: one anchor a
 * cell at strides 8, 16 and 32 (8400 at 640 input), each anchor a box, an objectness
 * (dropped by most encodings of these families), {@code classes} scores and the extras;
 * with mask coefficients, as many prototypes of {@code prototypeSize} x
 * {@code prototypeSize} cells.
 */
public record PoseSegShape(int inputSize, int classes, AnchorExtras extras, int prototypeSize) {
    /** Prototypes have a quarter of the input's side, as these networks give them. */
    private static final int PROTOTYPE_STRIDE = 4;

    public PoseSegShape {
        new OutputShape(inputSize, classes);
        if (extras.maskCoefficients() > 0 && prototypeSize < 1) {
            throw new IllegalArgumentException("prototype size " + prototypeSize + " is below 1");
        }
    }

    /** A person pose network: one class, 17 keypoints of x, y and visibility, 640 input. */
    public static PoseSegShape pose() {
        return pose(17, 3);
    }

    /** A pose network of one class with other keypoints. */
    public static PoseSegShape pose(int keypoints, int valuesEach) {
        return new PoseSegShape(OutputLayout.INPUT_SIZE, 1, new AnchorExtras(keypoints, valuesEach, 0), 0);
    }

    /** A segmentation network: 32 mask coefficients and prototypes of 160 x 160 at 640 input. */
    public static PoseSegShape segmentation(int classes) {
        return new PoseSegShape(OutputLayout.INPUT_SIZE, classes, new AnchorExtras(0, 0, 32),
                OutputLayout.INPUT_SIZE / PROTOTYPE_STRIDE);
    }

    /** The same network at another input size (a multiple of 32), prototypes a quarter of it. */
    public PoseSegShape withInputSize(int size) {
        return new PoseSegShape(size, classes, extras, extras.maskCoefficients() > 0 ? size / PROTOTYPE_STRIDE : 0);
    }

    /** One anchor a cell of every stride level. */
    public int anchors() {
        int anchors = 0;
        for (int level = 0; level < OutputLayout.LEVELS; level++) {
            anchors += cells(level);
        }
        return anchors;
    }

    /** The anchor of a cell: level after level, row after row. */
    public int anchor(int level, int cellY, int cellX) {
        int first = 0;
        for (int lower = 0; lower < level; lower++) {
            first += cells(lower);
        }
        return first + cellY * OutputLayout.gridSize(level, inputSize) + cellX;
    }

    private int cells(int level) {
        int grid = OutputLayout.gridSize(level, inputSize);
        return grid * grid;
    }

    /** Values of a scene's anchor: box, objectness, class scores, extras. */
    public int sceneValues() {
        return OutputLayout.FIRST_CLASS_SCORE + classes + extras.values();
    }

    /** Prototypes: one per mask coefficient. */
    public int prototypes() {
        return extras.maskCoefficients();
    }
}
