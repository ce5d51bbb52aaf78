package com.tovu.ai.lumeno.od;

/**
 * What a detection network's output tensor looks like, for
 * {@link TfliteRunner#postprocessInto(java.nio.ByteBuffer, OutputFormat, float, float,
 * java.nio.ByteBuffer)}: its layout, its values per anchor, its element type, how its boxes
 * are scaled, and how suppression compares them: by IoU unless {@link #ownAreaOverlap()}, by
 * class unless {@link #classAgnostic()}.
 *
 * <p>Each anchor holds centre x, centre y, width, height, an objectness value, then one
 * score per class; {@link #withoutObjectness()} drops the objectness. A format is immutable:
 * every method returns a new one, so build it once and reuse it for every frame. Every value
 * is checked when the format is built.
 *
 * <pre>{@code
 * OutputFormat format = OutputFormat.columns(8400, 80).withoutObjectness().int8(0.0039f, -128);
 * }</pre>
 */
public final class OutputFormat {
    // Bits of the options word that crosses into the native library, which
    // holds the same values; the tests hold the two together.
    static final int COLUMNS = 1;
    static final int WITHOUT_OBJECTNESS = 2;
    static final int UINT8 = 4;
    static final int INT8 = 8;
    static final int BOXES_IN_PIXELS = 16;
    static final int OWN_AREA = 32;
    static final int CLASS_AGNOSTIC = 64;
    static final int END_TO_END = 128;

    private static final int ELEMENT_TYPES = UINT8 | INT8;
    private static final int DEFAULT_INPUT_SIZE = 640;
    private static final int BOX_VALUES = 4;
    // Left, top, right, bottom, score and class.
    private static final int END_TO_END_VALUES = 6;

    final int anchors;
    final int classes;
    final int options;
    final float scale;
    final int zeroPoint;
    final int inputWidth;
    final int inputHeight;
    final int keypoints;
    final int keypointValues;
    final int maskCoefficients;

    private OutputFormat(int anchors, int classes, int options, float scale, int zeroPoint,
            int inputWidth, int inputHeight, int keypoints, int keypointValues, int maskCoefficients) {
        this.anchors = anchors;
        this.classes = classes;
        this.options = options;
        this.scale = scale;
        this.zeroPoint = zeroPoint;
        this.inputWidth = inputWidth;
        this.inputHeight = inputHeight;
        this.keypoints = keypoints;
        this.keypointValues = keypointValues;
        this.maskCoefficients = maskCoefficients;
        long bytes = bytes();
        if (bytes > Integer.MAX_VALUE) {
            throw new IllegalArgumentException(String.format(
                    "%d anchors of %d values take %d bytes; a ByteBuffer holds at most %d",
                    anchors, valuesPerAnchor(), bytes, Integer.MAX_VALUE));
        }
    }

    /**
     * Anchor after anchor, each anchor's values together: shape (anchors, values).
     *
     * @param anchors the number of anchors: at least 1
     * @param classes the number of class scores an anchor holds: 1 to
     *     {@link TfliteRunner#MAX_CLASSES}
     * @return a float32 format of these rows, with objectness, 640 x 640 input, suppressed by
     *     IoU and by class
     * @throws IllegalArgumentException "anchors is 0; at least 1 expected", "classes is 2186; 1
     *     to 2185 expected", or when the tensor would exceed 2^31 - 1 bytes, "300000000 anchors
     *     of 85 values take 102000000000 bytes; a ByteBuffer holds at most 2147483647", the
     *     numbers those of the call
     */
    public static OutputFormat rows(int anchors, int classes) {
        return of(anchors, classes, 0);
    }

    /**
     * Value after value, each value's anchors together: shape (values, anchors), as the
     * anchor-free detector families export it.
     *
     * @param anchors as {@link #rows}
     * @param classes as {@link #rows}
     * @return a float32 format of these columns, otherwise as {@link #rows}
     * @throws IllegalArgumentException as {@link #rows}
     */
    public static OutputFormat columns(int anchors, int classes) {
        return of(anchors, classes, COLUMNS);
    }

    /**
     * The rows of an end-to-end head, which has chosen and suppressed its detections itself,
     * as the newest members of the detector families export it: shape (rows, 6), each row
     * left, top, right, bottom, score and class, optionally followed by keypoints or mask
     * coefficients. A row is a candidate when its score passes the threshold and its class is
     * a whole number from 0 to {@code classes - 1}. Rows are not suppressed: this format's
     * rule and grouping are ignored.
     *
     * @param rows the number of rows (300 in the families)
     * @param classes the number of classes the network knows: 1 to
     *     {@link TfliteRunner#MAX_CLASSES}
     * @return a float32 format of these rows, corners in units of a 640 x 640 input
     * @throws IllegalArgumentException "anchors is 0; at least 1 expected", "classes is 2186; 1
     *     to 2185 expected", the numbers those of the call
     */
    public static OutputFormat endToEnd(int rows, int classes) {
        return of(rows, classes, END_TO_END);
    }

    private static OutputFormat of(int anchors, int classes, int options) {
        Refusals.atLeast1("anchors", anchors);
        Refusals.within("classes", classes, 1, TfliteRunner.MAX_CLASSES);
        return new OutputFormat(anchors, classes, options, 1.0f, 0,
                DEFAULT_INPUT_SIZE, DEFAULT_INPUT_SIZE, 0, 0, 0);
    }

    /**
     * No objectness value: 4 + classes values an anchor, and a candidate's score is its best
     * class score.
     *
     * @return this format without objectness
     * @throws IllegalStateException "an end-to-end format has a score, no objectness to leave
     *     out"
     */
    public OutputFormat withoutObjectness() {
        if ((options & END_TO_END) != 0) {
            throw new IllegalStateException("an end-to-end format has a score, no objectness to leave out");
        }
        return with(options | WITHOUT_OBJECTNESS, scale, zeroPoint, inputWidth, inputHeight);
    }

    /**
     * Unsigned 8-bit values, each read as {@code (float) (q - zeroPoint) * scale}.
     *
     * @param scale the output's quantization scale: finite and above 0
     * @param zeroPoint the output's quantization zero point: 0 to 255
     * @return this format with uint8 values
     * @throws IllegalArgumentException "scale is 0.0; a finite value above 0 expected" or "zero
     *     point is 256; 0 to 255 expected", the numbers those of the call
     */
    public OutputFormat uint8(float scale, int zeroPoint) {
        return quantized(UINT8, scale, zeroPoint, 0, 255);
    }

    /**
     * Signed 8-bit values, each read as {@code (float) (q - zeroPoint) * scale}.
     *
     * @param scale the output's quantization scale: finite and above 0
     * @param zeroPoint the output's quantization zero point: -128 to 127
     * @return this format with int8 values
     * @throws IllegalArgumentException "scale is NaN; a finite value above 0 expected" or "zero
     *     point is 128; -128 to 127 expected", the numbers those of the call
     */
    public OutputFormat int8(float scale, int zeroPoint) {
        return quantized(INT8, scale, zeroPoint, -128, 127);
    }

    private OutputFormat quantized(int type, float scale, int zeroPoint, int lowest, int highest) {
        checkQuantization(scale, zeroPoint, lowest, highest);
        return with((options & ~ELEMENT_TYPES) | type, scale, zeroPoint, inputWidth, inputHeight);
    }

    /** The checks of a quantized tensor's scale and zero point, this format's and the prototypes'. */
    static void checkQuantization(float scale, int zeroPoint, int lowest, int highest) {
        if (!(scale > 0.0f) || Float.isInfinite(scale)) {
            throw new IllegalArgumentException("scale is " + scale + "; a finite value above 0 expected");
        }
        Refusals.within("zero point", zeroPoint, lowest, highest);
    }

    /**
     * The network's input size, 640 x 640 unless set. Boxes in units of the input (the
     * default) have x and width multiplied by {@code width}, y and height by {@code height};
     * boxes in pixels ({@link #boxesInPixels()}) are used as they are, in either order of the
     * two calls.
     *
     * @param width the input's width in pixels, at least 1
     * @param height the input's height in pixels, at least 1
     * @return this format at this input size
     * @throws IllegalArgumentException "input width is 0; at least 1 expected" or "input
     *     height is -1; at least 1 expected", the numbers those of the call
     */
    public OutputFormat inputSize(int width, int height) {
        Refusals.atLeast1("input width", width);
        Refusals.atLeast1("input height", height);
        return with(options, scale, zeroPoint, width, height);
    }

    /**
     * Boxes already in input pixels, used as they are, whatever the input size.
     *
     * @return this format with boxes in pixels
     */
    public OutputFormat boxesInPixels() {
        return with(options | BOXES_IN_PIXELS, scale, zeroPoint, inputWidth, inputHeight);
    }

    /**
     * Suppression by IoU, intersection over union with widths and heights as plain
     * differences: the default, the rule detection networks are trained and validated with.
     *
     * @return this format suppressed by IoU
     */
    public OutputFormat iou() {
        return with(options & ~OWN_AREA, scale, zeroPoint, inputWidth, inputHeight);
    }

    /**
     * Suppression by the own-area rule, the library's own: a box's intersection with a
     * higher-scored one over the lower-scored box's own area, extents counted inclusively
     * (right - left + 1), as every other entry point applies it.
     *
     * @return this format suppressed by the own-area rule
     */
    public OutputFormat ownAreaOverlap() {
        return with(options | OWN_AREA, scale, zeroPoint, inputWidth, inputHeight);
    }

    /**
     * Class-agnostic suppression, one group for all classes: a box removes the lower-scored
     * boxes of every class. Without it suppression is by class: boxes of different classes
     * never remove one another.
     *
     * @return this format suppressed class-agnostic
     */
    public OutputFormat classAgnostic() {
        return with(options | CLASS_AGNOSTIC, scale, zeroPoint, inputWidth, inputHeight);
    }

    /**
     * Keypoints after the class scores, as pose networks give them: {@code count} keypoints
     * of {@code valuesEach} values, x and y (scaled as the box is), then a visibility score
     * when {@code valuesEach} is 3 (passed through as it stands).
     *
     * @param count keypoints an anchor, at least 1 (17 for the usual person skeleton)
     * @param valuesEach 2 (x, y) or 3 (x, y, visibility)
     * @return a format with these keypoints, replacing any set before
     * @throws IllegalArgumentException if {@code count} is below 1, {@code valuesEach} is not 2
     *     or 3, or the tensor would exceed 2^31 - 1 bytes
     */
    public OutputFormat keypoints(int count, int valuesEach) {
        Refusals.atLeast1("keypoints", count);
        if (valuesEach != 2 && valuesEach != 3) {
            throw new IllegalArgumentException("keypoint values is " + valuesEach + "; 2 or 3 expected");
        }
        return new OutputFormat(anchors, classes, options, scale, zeroPoint, inputWidth, inputHeight, count,
                valuesEach, maskCoefficients);
    }

    /**
     * Mask coefficients after the class scores (and after any keypoints), as segmentation
     * networks give them: one per prototype of the prototype tensor.
     *
     * @param count coefficients an anchor, at least 1 (32 for the usual segmentation networks)
     * @return a format with these coefficients, replacing any set before
     * @throws IllegalArgumentException if {@code count} is below 1 or the tensor would exceed
     *     2^31 - 1 bytes
     */
    public OutputFormat maskCoefficients(int count) {
        Refusals.atLeast1("mask coefficients", count);
        return new OutputFormat(anchors, classes, options, scale, zeroPoint, inputWidth, inputHeight, keypoints,
                keypointValues, count);
    }

    /**
     * The bytes of the tensor this format reads.
     *
     * @return anchors x values per anchor x bytes per value
     */
    public int tensorBytes() {
        return (int) bytes();
    }

    /**
     * The keypoints of each anchor.
     *
     * @return the count of {@link #keypoints(int, int)}, or 0 without keypoints
     */
    public int keypointCount() {
        return keypoints;
    }

    /**
     * The values of each keypoint.
     *
     * @return 2 (x, y), 3 (x, y, visibility), or 0 without {@link #keypoints(int, int)}
     */
    public int keypointValues() {
        return keypointValues;
    }

    /**
     * The mask coefficients of each anchor.
     *
     * @return the count of {@link #maskCoefficients(int)}, or 0 without masks
     */
    public int maskCoefficientCount() {
        return maskCoefficients;
    }

    private OutputFormat with(int newOptions, float newScale, int newZeroPoint, int width, int height) {
        return new OutputFormat(anchors, classes, newOptions, newScale, newZeroPoint, width, height, keypoints,
                keypointValues, maskCoefficients);
    }

    private long valuesPerAnchor() {
        long scores = (options & END_TO_END) != 0 ? END_TO_END_VALUES
                : BOX_VALUES + ((options & WITHOUT_OBJECTNESS) != 0 ? 0 : 1) + (long) classes;
        return scores + (long) keypoints * keypointValues + maskCoefficients;
    }

    /** The tensor's bytes, or Long.MAX_VALUE when they exceed it. */
    private long bytes() {
        long elementBytes = (options & ELEMENT_TYPES) != 0 ? 1 : Float.BYTES;
        try {
            return Math.multiplyExact(Math.multiplyExact((long) anchors, valuesPerAnchor()), elementBytes);
        } catch (ArithmeticException tooMany) {
            return Long.MAX_VALUE;
        }
    }

    /**
     * Whether {@code other} describes the same tensor, read and suppressed the same way.
     *
     * @param other any object
     * @return true for an equal format
     */
    @Override
    public boolean equals(Object other) {
        if (!(other instanceof OutputFormat)) {
            return false;
        }
        OutputFormat that = (OutputFormat) other;
        return anchors == that.anchors && classes == that.classes && options == that.options
                && Float.floatToIntBits(scale) == Float.floatToIntBits(that.scale)
                && zeroPoint == that.zeroPoint && inputWidth == that.inputWidth
                && inputHeight == that.inputHeight && keypoints == that.keypoints
                && keypointValues == that.keypointValues && maskCoefficients == that.maskCoefficients;
    }

    /**
     * A hash of every setting.
     *
     * @return a hash consistent with {@link #equals}
     */
    @Override
    public int hashCode() {
        int hash = anchors;
        for (int part : new int[] {classes, options, Float.floatToIntBits(scale), zeroPoint,
                inputWidth, inputHeight, keypoints, keypointValues, maskCoefficients}) {
            hash = 31 * hash + part;
        }
        return hash;
    }

    /**
     * The calls that build this format.
     *
     * @return for example {@code columns(8400, 80).withoutObjectness().inputSize(640, 640)}
     */
    @Override
    public String toString() {
        StringBuilder text = new StringBuilder((options & COLUMNS) != 0 ? "columns("
                : (options & END_TO_END) != 0 ? "endToEnd(" : "rows(")
                .append(anchors).append(", ").append(classes).append(')');
        if ((options & WITHOUT_OBJECTNESS) != 0) {
            text.append(".withoutObjectness()");
        }
        if ((options & ELEMENT_TYPES) != 0) {
            text.append((options & UINT8) != 0 ? ".uint8(" : ".int8(")
                    .append(scale).append("f, ").append(zeroPoint).append(')');
        }
        text.append(".inputSize(").append(inputWidth).append(", ").append(inputHeight).append(')');
        if ((options & BOXES_IN_PIXELS) != 0) {
            text.append(".boxesInPixels()");
        }
        if ((options & OWN_AREA) != 0) {
            text.append(".ownAreaOverlap()");
        }
        if ((options & CLASS_AGNOSTIC) != 0) {
            text.append(".classAgnostic()");
        }
        if (keypoints > 0) {
            text.append(".keypoints(").append(keypoints).append(", ").append(keypointValues).append(')');
        }
        if (maskCoefficients > 0) {
            text.append(".maskCoefficients(").append(maskCoefficients).append(')');
        }
        return text.toString();
    }
}
