package com.tovu.ai.lumeno.detect;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.channels.Channels;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/** Writes one tensor as a version 1 .npy file, C order, as NumPy saves it. */
final class NpyWriter {
    private NpyWriter() {}

    /**
     * @param descr NumPy's type string, such as {@code <f4}; the data is in that byte order
     * @param shape the dimensions
     * @param data the values from position 0 to the capacity
     */
    static void write(Path file, String descr, int[] shape, ByteBuffer data) throws IOException {
        StringBuilder dims = new StringBuilder();
        for (int dim : shape) {
            dims.append(dim).append(", ");
        }
        String dictionary = "{'descr': '" + descr + "', 'fortran_order': False, 'shape': ("
                + dims.substring(0, dims.length() - (shape.length == 1 ? 1 : 2)) + "), }";
        // The data starts 64-byte aligned, after spaces and a newline.
        int prefix = 10;
        int padded = (prefix + dictionary.length() + 1 + 63) / 64 * 64;
        String header = dictionary + " ".repeat(padded - prefix - dictionary.length() - 1) + "\n";
        ByteBuffer start = ByteBuffer.allocate(prefix).put((byte) 0x93)
                .put("NUMPY".getBytes(StandardCharsets.US_ASCII)).put((byte) 1).put((byte) 0)
                .put((byte) header.length()).put((byte) (header.length() >> 8));
        try (OutputStream out = Files.newOutputStream(file)) {
            out.write(start.array());
            out.write(header.getBytes(StandardCharsets.US_ASCII));
            Channels.newChannel(out).write(data.duplicate().clear());
        }
    }
}
