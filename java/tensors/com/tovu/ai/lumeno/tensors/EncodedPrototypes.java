package com.tovu.ai.lumeno.tensors;

import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * A segmentation network's prototype tensor written as it is exported: channel-first
 * {@code (1, count, height, width)} as PyTorch and ONNX give it, or channel-last
 * {@code (1, height, width, count)} as TFLite does; float32 in the platform's byte order or
 * quantized as {@link EncodedTensor} quantizes. PrototypeFormat describes the same tensors
 * to the library.
 *
 * @param channelsLast cell after cell, each cell's prototypes together
 * @param element how each value is stored
 * @param scale the quantization step, {@code value = (q - zeroPoint) * scale}
 * @param zeroPoint the stored value of 0
 */
public record EncodedPrototypes(boolean channelsLast, Element element, float scale, int zeroPoint) {
    public static EncodedPrototypes channelsFirst() {
        return new EncodedPrototypes(false, Element.FLOAT32, 1f, 0);
    }

    public static EncodedPrototypes channelsLastFloat32() {
        return new EncodedPrototypes(true, Element.FLOAT32, 1f, 0);
    }

    public EncodedPrototypes quantized(Element type, float newScale, int newZeroPoint) {
        return new EncodedPrototypes(channelsLast, type, newScale, newZeroPoint);
    }

    /** Where prototype k's value at (row, column) is stored, counted in values. */
    public static int index(boolean channelsLast, int count, int height, int width, int k, int row, int column) {
        int cell = row * width + column;
        return channelsLast ? cell * count + k : (k * height + row) * width + column;
    }

    public int bytes(int count, int height, int width) {
        return count * height * width * element.bytes();
    }

    /** {@code prototypes[k][row][column]} in a new direct buffer of exactly {@link #bytes} bytes. */
    public ByteBuffer encode(float[][][] prototypes) {
        int count = prototypes.length;
        int height = prototypes[0].length;
        int width = prototypes[0][0].length;
        ByteBuffer buffer = ByteBuffer.allocateDirect(bytes(count, height, width)).order(ByteOrder.nativeOrder());
        for (int k = 0; k < count; k++) {
            for (int row = 0; row < height; row++) {
                for (int column = 0; column < width; column++) {
                    element.store(buffer, index(channelsLast, count, height, width, k, row, column),
                            prototypes[k][row][column], scale, zeroPoint);
                }
            }
        }
        return buffer;
    }

    /** Prototype k's value at (row, column) in a tensor this encoding wrote, as the library reads it. */
    public float read(ByteBuffer buffer, int count, int height, int width, int k, int row, int column) {
        return element.load(buffer, index(channelsLast, count, height, width, k, row, column), scale, zeroPoint);
    }
}
