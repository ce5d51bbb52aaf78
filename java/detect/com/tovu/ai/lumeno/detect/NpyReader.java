package com.tovu.ai.lumeno.detect;

import static com.tovu.ai.lumeno.tensors.OutputLayout.ROWS;
import static com.tovu.ai.lumeno.tensors.OutputLayout.VALUES_PER_ROW;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.FloatBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Reads a detector output saved with NumPy: a .npy file of little-endian
 * float32 values, shaped (1, 25200, 10) or (25200, 10), in C order.
 */
final class NpyReader {
    private static final byte[] MAGIC = {(byte) 0x93, 'N', 'U', 'M', 'P', 'Y'};
    private static final int DATA_BYTES = ROWS * VALUES_PER_ROW * Float.BYTES;
    private static final List<Long> BATCHED_SHAPE = List.of(1L, (long) ROWS, (long) VALUES_PER_ROW);
    private static final List<Long> PLAIN_SHAPE = List.of((long) ROWS, (long) VALUES_PER_ROW);

    private NpyReader() {}

    /** The tensor as float[1][25200][10]; every fault is a one-line message naming the file. */
    static float[][][] read(Path file) throws BadInputException {
        byte[] bytes = readBytes(file);
        try {
            return parse(bytes);
        } catch (BadInputException e) {
            throw new BadInputException(file + ": " + e.getMessage());
        }
    }

    private static byte[] readBytes(Path file) throws BadInputException {
        try {
            return Files.readAllBytes(file);
        } catch (NoSuchFileException e) {
            throw new BadInputException(file + ": no such file");
        } catch (IOException e) {
            throw new BadInputException(file + ": cannot read: " + e.getMessage());
        }
    }

    private static float[][][] parse(byte[] bytes) throws BadInputException {
        ByteBuffer buffer = ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN);
        if (bytes.length < MAGIC.length || !Arrays.equals(bytes, 0, MAGIC.length, MAGIC, 0, MAGIC.length)) {
            throw new BadInputException("not a .npy file (no NumPy magic string)");
        }
        if (bytes.length < MAGIC.length + 2) {
            throw new BadInputException("truncated inside the header");
        }
        int major = bytes[MAGIC.length];
        int lengthBytes = switch (major) {
            case 1 -> Short.BYTES;
            case 2, 3 -> Integer.BYTES;
            default -> throw new BadInputException(
                    "unsupported .npy format version " + major + "." + bytes[MAGIC.length + 1]);
        };
        int headerStart = MAGIC.length + 2 + lengthBytes;
        if (bytes.length < headerStart) {
            throw new BadInputException("truncated inside the header");
        }
        long headerLength = lengthBytes == Short.BYTES
                ? Short.toUnsignedInt(buffer.getShort(MAGIC.length + 2))
                : Integer.toUnsignedLong(buffer.getInt(MAGIC.length + 2));
        if (headerStart + headerLength > bytes.length) {
            throw new BadInputException("truncated inside the header");
        }
        String header = new String(bytes, headerStart, (int) headerLength,
                major == 3 ? StandardCharsets.UTF_8 : StandardCharsets.ISO_8859_1);
        checkHeader(header);
        int dataStart = headerStart + (int) headerLength;
        int dataBytes = bytes.length - dataStart;
        if (dataBytes != DATA_BYTES) {
            throw new BadInputException((dataBytes < DATA_BYTES ? "truncated: " : "too long: ")
                    + dataBytes + " data bytes; " + DATA_BYTES + " expected");
        }
        return tensor(buffer.position(dataStart).slice().order(ByteOrder.LITTLE_ENDIAN).asFloatBuffer());
    }

    private static void checkHeader(String header) throws BadInputException {
        String descr = headerField(header, "descr", "'([^']*)'");
        if (!descr.equals("<f4")) {
            throw new BadInputException("dtype is '" + descr + "'; little-endian float32 ('<f4') expected");
        }
        if (headerField(header, "fortran_order", "(True|False)").equals("True")) {
            throw new BadInputException("array is in Fortran order; C order expected");
        }
        List<Long> shape = shape(headerField(header, "shape", "\\(([^)]*)\\)"));
        if (!shape.equals(BATCHED_SHAPE) && !shape.equals(PLAIN_SHAPE)) {
            throw new BadInputException("shape is " + describe(shape) + "; " + describe(BATCHED_SHAPE)
                    + " or " + describe(PLAIN_SHAPE) + " expected");
        }
    }

    private static String headerField(String header, String key, String valuePattern) throws BadInputException {
        Matcher matcher = Pattern.compile("'" + key + "'\\s*:\\s*" + valuePattern).matcher(header);
        if (!matcher.find()) {
            throw new BadInputException("malformed header: no readable '" + key + "'");
        }
        return matcher.group(1);
    }

    private static List<Long> shape(String dimensions) throws BadInputException {
        List<Long> shape = new ArrayList<>();
        for (String dimension : dimensions.split(",")) {
            if (dimension.isBlank()) {
                continue;
            }
            try {
                shape.add(Long.parseLong(dimension.strip()));
            } catch (NumberFormatException e) {
                throw new BadInputException("malformed header: shape (" + dimensions + ")");
            }
        }
        return shape;
    }

    // NumPy's own spelling, so a one-dimensional shape reads (25200,).
    private static String describe(List<Long> shape) {
        List<String> dimensions = shape.stream().map(String::valueOf).toList();
        return "(" + String.join(", ", dimensions) + (shape.size() == 1 ? ",)" : ")");
    }

    private static float[][][] tensor(FloatBuffer values) {
        float[][] rows = new float[ROWS][VALUES_PER_ROW];
        for (float[] row : rows) {
            values.get(row);
        }
        return new float[][][] {rows};
    }
}
