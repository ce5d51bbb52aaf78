package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * A detector output as read, before any layout is chosen: its element type,
 * its two dimensions (batch dropped), its shape as NumPy writes it, and its
 * elements in C order, little-endian.
 */
record Tensor(Element type, int outer, int inner, String shape, ByteBuffer data) {
    Tensor {
        data = data.duplicate().order(ByteOrder.LITTLE_ENDIAN);
    }

    /** Batch 0 of a float[1][outer][inner] array. */
    static Tensor of(float[][][] batches) {
        float[][] rows = batches[0];
        int inner = rows[0].length;
        ByteBuffer data = ByteBuffer.allocate(rows.length * inner * Float.BYTES).order(ByteOrder.LITTLE_ENDIAN);
        for (float[] row : rows) {
            for (float value : row) {
                data.putFloat(value);
            }
        }
        String shape = "(1, " + rows.length + ", " + inner + ")";
        return new Tensor(Element.FLOAT32, rows.length, inner, shape, data.flip());
    }

    /** How many anchors hold a NaN or an infinity in any of their values; none for integer tensors. */
    int nonFiniteAnchors(Layout layout) {
        if (type != Element.FLOAT32) {
            return 0;
        }
        boolean[] nonFinite = new boolean[layout == Layout.ROWS ? outer : inner];
        int count = 0;
        for (int k = 0; k < outer * inner; k++) {
            int anchor = layout == Layout.ROWS ? k / inner : k % inner;
            if (!nonFinite[anchor] && !Float.isFinite(data.getFloat(k * Float.BYTES))) {
                nonFinite[anchor] = true;
                count++;
            }
        }
        return count;
    }

    /** The elements in a new direct buffer in the platform's byte order, as the library reads them. */
    ByteBuffer direct() {
        return direct(type, data);
    }

    /** Little-endian elements of {@code type} in a new direct buffer in the platform's byte order. */
    static ByteBuffer direct(Element type, ByteBuffer littleEndian) {
        ByteBuffer data = littleEndian.duplicate().rewind().order(ByteOrder.LITTLE_ENDIAN);
        ByteBuffer direct = ByteBuffer.allocateDirect(data.capacity()).order(ByteOrder.nativeOrder());
        if (type != Element.FLOAT32) {
            direct.put(data);
        } else {
            direct.asFloatBuffer().put(data.asFloatBuffer());
        }
        return direct.rewind();
    }
}
