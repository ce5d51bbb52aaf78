package com.tovu.ai.lumeno.tensors;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * A scene's anchors written as other detector families output them: anchor after anchor
 * (rows) or value after value (columns), with or without an objectness value, as float32
 * in the platform's byte order or quantized to uint8 or int8, boxes (and keypoints) in units
 * of the input or in pixels, with any keypoints and mask coefficients after the class scores.
 * The one home of these layouts on the Java side; OutputFormat describes the same tensors to
 * the library.
 *
 * @param columns value after value: shape (values, anchors)
 * @param objectness whether an objectness value follows the box; without it each class
 *     score is the scene's objectness times its class score, as anchor-free networks give it
 * @param element how each value is stored
 * @param scale the quantization step, {@code value = (q - zeroPoint) * scale}
 * @param zeroPoint the stored value of 0
 * @param pixels whether boxes are in pixels, the scene's units times {@code inputSize}
 * @param inputSize the input side, for boxes in pixels
 */
public record EncodedTensor(boolean columns, boolean objectness, Element element, float scale, int zeroPoint,
        boolean pixels, int inputSize) {
    /** How a value is stored: its bytes, and the zero points it allows (none for float32). */
    public enum Element {
        FLOAT32(Float.BYTES, 0, 0),
        UINT8(1, 0, 255),
        INT8(1, -128, 127);

        public final int bytes;
        public final int lowest;
        public final int highest;

        Element(int bytes, int lowest, int highest) {
            this.bytes = bytes;
            this.lowest = lowest;
            this.highest = highest;
        }

        /** Bytes of one stored value. */
        public int bytes() {
            return bytes;
        }

        /** Whether one-byte values are two's complement. */
        public boolean signed() {
            return lowest < 0;
        }

        /** Stores value number {@code index}: float32 as it is, else rounded and clamped. */
        public void store(ByteBuffer buffer, int index, float value, float scale, int zeroPoint) {
            if (this == FLOAT32) {
                buffer.putFloat(index * Float.BYTES, value);
                return;
            }
            long q = Math.round(value / scale) + zeroPoint;
            buffer.put(index, (byte) Math.max(lowest, Math.min(highest, q)));
        }

        /** Value number {@code index} as the library reads it: {@code (float) (q - zeroPoint) * scale}. */
        public float load(ByteBuffer buffer, int index, float scale, int zeroPoint) {
            switch (this) {
                case UINT8:
                    return (float) ((buffer.get(index) & 0xFF) - zeroPoint) * scale;
                case INT8:
                    return (float) (buffer.get(index) - zeroPoint) * scale;
                default:
                    return buffer.getFloat(index * Float.BYTES);
            }
        }
    }

    /** Float32 anchor after anchor, with objectness, boxes in units: the library's default layout. */
    public static EncodedTensor rowsWithObjectness() {
        return new EncodedTensor(false, true, Element.FLOAT32, 1f, 0, false, OutputLayout.INPUT_SIZE);
    }

    public EncodedTensor quantized(Element type, float newScale, int newZeroPoint) {
        return new EncodedTensor(columns, objectness, type, newScale, newZeroPoint, pixels, inputSize);
    }

    public EncodedTensor asColumns() {
        return new EncodedTensor(true, objectness, element, scale, zeroPoint, pixels, inputSize);
    }

    public EncodedTensor withoutObjectness() {
        return new EncodedTensor(columns, false, element, scale, zeroPoint, pixels, inputSize);
    }

    public EncodedTensor inPixels() {
        return new EncodedTensor(columns, objectness, element, scale, zeroPoint, true, inputSize);
    }

    public int valuesPerAnchor(int classes) {
        return valuesPerAnchor(classes, AnchorExtras.NONE);
    }

    /** Values an anchor: the box, any objectness, the class scores, then the extras. */
    public int valuesPerAnchor(int classes, AnchorExtras extras) {
        return OutputLayout.BOX_VALUES + (objectness ? 1 : 0) + classes + extras.values();
    }

    public int bytes(int anchors, int classes) {
        return bytes(anchors, classes, AnchorExtras.NONE);
    }

    public int bytes(int anchors, int classes, AnchorExtras extras) {
        return anchors * valuesPerAnchor(classes, extras) * element.bytes;
    }

    /**
     * The anchors, each {centre x, centre y, width, height in units, objectness, class
     * scores}, in a new direct buffer of exactly {@link #bytes} bytes.
     */
    public ByteBuffer encode(float[][] anchors) {
        return encode(anchors, AnchorExtras.NONE);
    }

    /**
     * The anchors, each {centre x, centre y, width, height in units, objectness, class
     * scores, then the extras: keypoints (x and y in units, any visibility) and mask
     * coefficients}, in a new direct buffer of exactly {@link #bytes(int, int, AnchorExtras)}
     * bytes. Keypoint x and y go into pixels with the box; the rest stand as they are.
     */
    public ByteBuffer encode(float[][] anchors, AnchorExtras extras) {
        int classes = anchors[0].length - OutputLayout.FIRST_CLASS_SCORE - extras.values();
        ByteBuffer buffer = ByteBuffer.allocateDirect(bytes(anchors.length, classes, extras))
                .order(ByteOrder.nativeOrder());
        int values = valuesPerAnchor(classes, extras);
        int firstExtra = values - extras.values();
        for (int anchor = 0; anchor < anchors.length; anchor++) {
            for (int value = 0; value < values; value++) {
                int index = columns ? value * anchors.length + anchor : anchor * values + value;
                element.store(buffer, index, valueOf(anchors[anchor], value, value - firstExtra, extras), scale,
                        zeroPoint);
            }
        }
        return buffer;
    }

    // `extra` counts from the first keypoint value; negative before it. Without objectness
    // the values after the box sit one later in the scene's anchor.
    private float valueOf(float[] anchor, int value, int extra, AnchorExtras extras) {
        int source = value < OutputLayout.BOX_VALUES || objectness ? value : value + 1;
        if (value < OutputLayout.BOX_VALUES || (extra >= 0 && extras.isKeypointCoordinate(extra))) {
            return pixels ? anchor[source] * inputSize : anchor[source];
        }
        if (objectness || extra >= 0) {
            return anchor[source];
        }
        return anchor[OutputLayout.OBJECTNESS] * anchor[source];
    }

    /**
     * Value {@code value} of anchor {@code anchor} in a tensor this encoding wrote, as the
     * library reads it.
     */
    public float read(ByteBuffer tensor, int anchors, int valuesPerAnchor, int anchor, int value) {
        int index = columns ? value * anchors + anchor : anchor * valuesPerAnchor + value;
        return element.load(tensor, index, scale, zeroPoint);
    }

    /**
     * One anchor a cell, as anchor-free networks have: the first anchor of every cell of
     * every stride level, 8400 of the 25200 rows at 640 input.
     */
    public static float[][] anchorFree(float[][][] tensor, OutputShape shape) {
        int count = 0;
        for (int level = 0; level < OutputLayout.LEVELS; level++) {
            int grid = OutputLayout.gridSize(level, shape.inputSize());
            count += grid * grid;
        }
        float[][] anchors = new float[count][];
        int next = 0;
        for (int level = 0; level < OutputLayout.LEVELS; level++) {
            int grid = OutputLayout.gridSize(level, shape.inputSize());
            for (int y = 0; y < grid; y++) {
                for (int x = 0; x < grid; x++) {
                    anchors[next++] = tensor[0][OutputLayout.rowIndex(level, 0, y, x, shape.inputSize())];
                }
            }
        }
        return anchors;
    }
}
