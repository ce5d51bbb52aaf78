package com.tovu.ai.lumeno.bench;

import com.tovu.ai.lumeno.od.TfliteRunner;
import com.tovu.ai.lumeno.tensors.EncodedPrototypes;
import com.tovu.ai.lumeno.tensors.EncodedTensor;
import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import java.nio.ByteBuffer;

/**
 * The masks of a segmentation network's detections in plain Java, as an app writes them
 * without the library: for each detection, the sum over k of its coefficient k times
 * prototype k at every cell of the grid, walking the prototypes in the order they are
 * stored, each value converted where it is read by a loop for its layout and element type,
 * then the crop to the box scaled to the grid. Java rounds every float operation to
 * single precision, so the sums are the library's, term after term; the tests hold the
 * library's masks to these, bit for bit. Not for use by two threads at once.
 */
public final class JavaMasks {
    /**
     * Where the coefficients and prototypes lie.
     *
     * @param tensor the encoding of the output tensor
     * @param anchors its anchors
     * @param valuesPerAnchor its values an anchor
     * @param firstCoefficient the value of an anchor that holds its first mask coefficient
     * @param prototypes the encoding of the prototype tensor
     * @param count prototypes, as many as coefficients
     * @param height rows of each prototype
     * @param width columns of each prototype
     * @param inputWidth the network's input width, which boxes are in
     * @param inputHeight the network's input height
     */
    public record Inputs(EncodedTensor tensor, int anchors, int valuesPerAnchor, int firstCoefficient,
            EncodedPrototypes prototypes, int count, int height, int width, int inputWidth, int inputHeight) {}

    private final Inputs inputs;
    private final float[] coefficients;
    private final float[] sums;
    private final boolean float32Tensor;
    private final boolean float32Prototypes;
    // uint8 keeps the low 8 bits of the signed byte Java reads; int8 all of them.
    private final int tensorMask;
    private final int prototypeMask;

    public JavaMasks(Inputs inputs) {
        this.inputs = inputs;
        this.coefficients = new float[inputs.count];
        this.sums = new float[inputs.height * inputs.width];
        this.float32Tensor = inputs.tensor.element() == Element.FLOAT32;
        this.float32Prototypes = inputs.prototypes.element() == Element.FLOAT32;
        this.tensorMask = inputs.tensor.element().signed() ? -1 : 0xFF;
        this.prototypeMask = inputs.prototypes.element().signed() ? -1 : 0xFF;
    }

    /**
     * Writes the masks of the first {@code detections} rows of {@code rows} (as postprocessInto
     * writes them), whose anchors are the int32 values of {@code anchorIndices}, into
     * {@code masks}: height x width bytes a detection, 1 inside and 0 outside.
     */
    public void write(ByteBuffer tensor, ByteBuffer prototypes, ByteBuffer rows, ByteBuffer anchorIndices,
            int detections, ByteBuffer masks) {
        int cells = sums.length;
        float xScale = (float) inputs.width / (float) inputs.inputWidth;
        float yScale = (float) inputs.height / (float) inputs.inputHeight;
        for (int d = 0; d < detections; d++) {
            readCoefficients(tensor, anchorIndices.getInt(d * Integer.BYTES));
            sumEveryCell(prototypes);
            int row = d * TfliteRunner.DETECTION_BYTES;
            float x1 = rows.getFloat(row) * xScale;
            float y1 = rows.getFloat(row + 4) * yScale;
            float x2 = rows.getFloat(row + 8) * xScale;
            float y2 = rows.getFloat(row + 12) * yScale;
            for (int r = 0; r < inputs.height; r++) {
                for (int c = 0; c < inputs.width; c++) {
                    int cell = r * inputs.width + c;
                    boolean inside = x1 <= c && c < x2 && y1 <= r && r < y2 && sums[cell] > 0f;
                    masks.put(d * cells + cell, (byte) (inside ? 1 : 0));
                }
            }
        }
    }

    private void readCoefficients(ByteBuffer tensor, int anchor) {
        EncodedTensor encoding = inputs.tensor;
        for (int k = 0; k < inputs.count; k++) {
            int value = inputs.firstCoefficient + k;
            int index = encoding.columns() ? value * inputs.anchors + anchor : anchor * inputs.valuesPerAnchor + value;
            coefficients[k] = float32Tensor ? tensor.getFloat(index * Float.BYTES)
                    : (float) ((tensor.get(index) & tensorMask) - encoding.zeroPoint()) * encoding.scale();
        }
    }

    // The sums in the order the prototypes are stored; each cell's terms in order of k. One
    // loop for each layout and element kind, as an app written for its model has one.
    private void sumEveryCell(ByteBuffer prototypes) {
        int cells = sums.length;
        int count = inputs.count;
        float scale = inputs.prototypes.scale();
        int zeroPoint = inputs.prototypes.zeroPoint();
        if (inputs.prototypes.channelsLast()) {
            for (int cell = 0; cell < cells; cell++) {
                float sum = 0f;
                int first = cell * count;
                if (float32Prototypes) {
                    for (int k = 0; k < count; k++) {
                        sum = sum + coefficients[k] * prototypes.getFloat((first + k) * Float.BYTES);
                    }
                } else {
                    for (int k = 0; k < count; k++) {
                        float value = (float) ((prototypes.get(first + k) & prototypeMask) - zeroPoint) * scale;
                        sum = sum + coefficients[k] * value;
                    }
                }
                sums[cell] = sum;
            }
            return;
        }
        java.util.Arrays.fill(sums, 0f);
        for (int k = 0; k < count; k++) {
            float coefficient = coefficients[k];
            int first = k * cells;
            if (float32Prototypes) {
                for (int cell = 0; cell < cells; cell++) {
                    sums[cell] = sums[cell] + coefficient * prototypes.getFloat((first + cell) * Float.BYTES);
                }
            } else {
                for (int cell = 0; cell < cells; cell++) {
                    float value = (float) ((prototypes.get(first + cell) & prototypeMask) - zeroPoint) * scale;
                    sums[cell] = sums[cell] + coefficient * value;
                }
            }
        }
    }
}
