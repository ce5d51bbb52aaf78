package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;

/** Builds .npy files byte by byte, good or broken, as NumPy lays them out. */
final class NpyFiles {
    static final String BATCHED = "(1, 25200, 10)";
    static final String PLAIN = "(25200, 10)";

    private NpyFiles() {}

    static byte[] npy(int version, String descr, String fortranOrder, String shape, byte[] data) {
        return npy(version, "{'descr': '" + descr + "', 'fortran_order': " + fortranOrder + ", 'shape': " + shape + ", }", data);
    }

    /** A header padded with spaces and a newline so that the data starts 64-byte aligned. */
    static byte[] npy(int version, String dictionary, byte[] data) {
        int lengthBytes = version == 1 ? 2 : 4;
        int prefix = 8 + lengthBytes;
        int padded = (prefix + dictionary.length() + 1 + 63) / 64 * 64;
        String header = dictionary + " ".repeat(padded - prefix - dictionary.length() - 1) + "\n";
        ByteBuffer buffer = ByteBuffer.allocate(padded + data.length).order(ByteOrder.LITTLE_ENDIAN);
        buffer.put((byte) 0x93).put("NUMPY".getBytes(StandardCharsets.US_ASCII)).put((byte) version).put((byte) 0);
        if (version == 1) {
            buffer.putShort((short) header.length());
        } else {
            buffer.putInt(header.length());
        }
        buffer.put(header.getBytes(StandardCharsets.ISO_8859_1)).put(data);
        return buffer.array();
    }

    static byte[] floats(float[][] rows) {
        ByteBuffer buffer = ByteBuffer.allocate(rows.length * rows[0].length * Float.BYTES).order(ByteOrder.LITTLE_ENDIAN);
        for (float[] row : rows) {
            for (float value : row) {
                buffer.putFloat(value);
            }
        }
        return buffer.array();
    }

    static byte[] floats(float[] values) {
        ByteBuffer buffer = ByteBuffer.allocate(values.length * Float.BYTES).order(ByteOrder.LITTLE_ENDIAN);
        for (float value : values) {
            buffer.putFloat(value);
        }
        return buffer.array();
    }

    /** A float32 tensor's elements in C order. */
    static float[] values(Tensor tensor) {
        float[] values = new float[tensor.outer() * tensor.inner()];
        tensor.data().duplicate().order(ByteOrder.LITTLE_ENDIAN).asFloatBuffer().get(values);
        return values;
    }

    /**
     * A .npy file of the elements of {@code nativeOrder}, a buffer as the generator writes it
     * (the platform's byte order), shaped {@code shape}.
     */
    static byte[] npy(Element type, String shape, ByteBuffer nativeOrder) {
        ByteBuffer values = nativeOrder.duplicate().order(ByteOrder.nativeOrder()).rewind();
        ByteBuffer data = ByteBuffer.allocate(values.capacity()).order(ByteOrder.LITTLE_ENDIAN);
        if (type == Element.FLOAT32) {
            data.asFloatBuffer().put(values.asFloatBuffer());
        } else {
            data.put(values);
        }
        String descr = switch (type) {
            case FLOAT32 -> "<f4";
            case UINT8 -> "|u1";
            case INT8 -> "|i1";
        };
        return npy(1, descr, "False", shape, data.array());
    }

    static byte[] tensorFile(float[][][] tensor) {
        return npy(1, "<f4", "False", BATCHED, floats(tensor[0]));
    }
}
