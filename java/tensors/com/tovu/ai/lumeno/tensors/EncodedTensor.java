package com.tovu.ai.lumeno.tensors;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * A scene's anchors written as other detector families output them: anchor after anchor
 * (rows) or value after value (columns), with or without an objectness value, as float32
 * in the platform's byte order or quantized to uint8 or int8, boxes in units of the input or
 * in pixels. The one home of these layouts on the Java side; OutputFormat describes the same
 * tensors to the library.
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
        return OutputLayout.BOX_VALUES + (objectness ? 1 : 0) + classes;
    }

    public int bytes(int anchors, int classes) {
        return anchors * valuesPerAnchor(classes) * element.bytes;
    }

    /**
     * The anchors, each {centre x, centre y, width, height in units, objectness, class
     * scores}, in a new direct buffer of exactly {@link #bytes} bytes.
     */
    public ByteBuffer encode(float[][] anchors) {
        int classes = anchors[0].length - OutputLayout.FIRST_CLASS_SCORE;
        ByteBuffer buffer = ByteBuffer.allocateDirect(bytes(anchors.length, classes)).order(ByteOrder.nativeOrder());
        int values = valuesPerAnchor(classes);
        for (int anchor = 0; anchor < anchors.length; anchor++) {
            for (int value = 0; value < values; value++) {
                int index = columns ? value * anchors.length + anchor : anchor * values + value;
                put(buffer, index, valueOf(anchors[anchor], value));
            }
        }
        return buffer;
    }

    private float valueOf(float[] anchor, int value) {
        if (value < OutputLayout.BOX_VALUES) {
            return pixels ? anchor[value] * inputSize : anchor[value];
        }
        if (objectness) {
            return anchor[value];
        }
        return anchor[OutputLayout.OBJECTNESS] * anchor[value + 1];
    }

    private void put(ByteBuffer buffer, int index, float value) {
        if (element == Element.FLOAT32) {
            buffer.putFloat(index * Float.BYTES, value);
            return;
        }
        long q = Math.round(value / scale) + zeroPoint;
        buffer.put(index, (byte) Math.max(element.lowest, Math.min(element.highest, q)));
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
