package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Predicate;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Reads arrays saved with NumPy: .npy files of little-endian float32, uint8
 * or int8 values in C order. A detector output is shaped (1, a, b) or (a, b):
 * which of a and b counts the anchors is the layout's business, not the
 * file's. A segmentation network's prototypes are shaped (1, a, b, c).
 */
final class NpyReader {
    private static final byte[] MAGIC = {(byte) 0x93, 'N', 'U', 'M', 'P', 'Y'};
    private static final String SHAPES = "(1, a, b) or (a, b) expected";
    private static final String PROTOTYPE_SHAPE = "(1, a, b, c) expected";

    private NpyReader() {}

    /** An array as read: its element type, its shape, its shape as NumPy writes it, its elements. */
    record Array(Element type, List<Long> shape, String described, ByteBuffer data) {}

    /** The tensor; every fault is a one-line message naming the file. */
    static Tensor read(Path file) throws BadInputException {
        Array array = read(file, "tensors", SHAPES, NpyReader::isTable);
        List<Long> shape = array.shape();
        return new Tensor(array.type(), (int) (long) shape.get(shape.size() - 2),
                (int) (long) shape.get(shape.size() - 1), array.described(), array.data());
    }

    /** Prototypes, (1, a, b, c); every fault is a one-line message naming the file. */
    static Array readPrototypes(Path file) throws BadInputException {
        return read(file, "prototypes", PROTOTYPE_SHAPE, shape -> shape.size() == 4 && shape.get(0) == 1
                && shape.stream().allMatch(NpyReader::isDimension));
    }

    private static Array read(Path file, String kind, String shapes, Predicate<List<Long>> fits)
            throws BadInputException {
        byte[] bytes = InputFiles.read(file, kind);
        try {
            return parse(bytes, shapes, fits);
        } catch (BadInputException e) {
            throw new BadInputException(file + ": " + e.getMessage());
        }
    }

    // A side of 0 passes here, so that the layout can name what is missing: "0 anchors".
    private static boolean isTable(List<Long> shape) {
        boolean batched = shape.size() == 3 && shape.get(0) == 1;
        return (batched || shape.size() == 2) && isTableSide(shape.get(shape.size() - 2))
                && isTableSide(shape.get(shape.size() - 1));
    }

    private static boolean isTableSide(long size) {
        return size >= 0 && size <= InputFiles.LARGEST_FILE;
    }

    private static boolean isDimension(long size) {
        return size >= 1 && size <= InputFiles.LARGEST_FILE;
    }

    private static Array parse(byte[] bytes, String shapes, Predicate<List<Long>> fits) throws BadInputException {
        if (bytes.length < MAGIC.length || !Arrays.equals(bytes, 0, MAGIC.length, MAGIC, 0, MAGIC.length)) {
            throw new BadInputException("not a .npy file (no NumPy magic string)");
        }
        ByteBuffer buffer = ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN);
        String header = header(buffer);
        Element type = elementType(header);
        List<Long> shape = checkHeader(header, shapes, fits);
        // Every dimension is at most LARGEST_FILE; past it, the product stops growing.
        long expected = type.bytes;
        for (long size : shape) {
            expected = Math.min(expected * size, Long.MAX_VALUE / InputFiles.LARGEST_FILE);
        }
        int dataBytes = buffer.remaining();
        if (dataBytes != expected) {
            throw new BadInputException((dataBytes < expected ? "truncated: " : "too long: ")
                    + dataBytes + " data bytes; " + expected + " expected for shape " + describe(shape));
        }
        return new Array(type, shape, describe(shape), buffer.slice());
    }

    // The header dictionary as text; leaves the buffer at the first data byte.
    private static String header(ByteBuffer buffer) throws BadInputException {
        if (buffer.limit() < MAGIC.length + 2) {
            throw new BadInputException("truncated inside the header");
        }
        int major = buffer.get(MAGIC.length);
        int minor = buffer.get(MAGIC.length + 1);
        int lengthBytes = switch (major) {
            case 1 -> Short.BYTES;
            case 2, 3 -> Integer.BYTES;
            default -> throw new BadInputException("unsupported .npy format version " + major + "." + minor);
        };
        int headerStart = MAGIC.length + 2 + lengthBytes;
        if (buffer.limit() < headerStart) {
            throw new BadInputException("truncated inside the header");
        }
        long headerLength = lengthBytes == Short.BYTES
                ? Short.toUnsignedInt(buffer.getShort(MAGIC.length + 2))
                : Integer.toUnsignedLong(buffer.getInt(MAGIC.length + 2));
        if (headerStart + headerLength > buffer.limit()) {
            throw new BadInputException("truncated inside the header");
        }
        byte[] header = new byte[(int) headerLength];
        buffer.position(headerStart).get(header);
        return new String(header, major == 3 ? StandardCharsets.UTF_8 : StandardCharsets.ISO_8859_1);
    }

    private static Element elementType(String header) throws BadInputException {
        String descr = headerField(header, "descr", "'([^']*)'");
        // One byte has no order: any byte-order mark means the same.
        return switch (descr) {
            case "<f4" -> Element.FLOAT32;
            case "|u1", "<u1", ">u1", "=u1", "u1" -> Element.UINT8;
            case "|i1", "<i1", ">i1", "=i1", "i1" -> Element.INT8;
            default -> throw new BadInputException("dtype is '" + descr
                    + "'; little-endian float32 ('<f4'), uint8 ('|u1') or int8 ('|i1') expected");
        };
    }

    /** The shape, once the header is known to describe an array of a shape detect reads. */
    private static List<Long> checkHeader(String header, String shapes, Predicate<List<Long>> fits)
            throws BadInputException {
        if (headerField(header, "fortran_order", "(True|False)").equals("True")) {
            throw new BadInputException("array is in Fortran order; C order expected");
        }
        List<Long> shape = shape(headerField(header, "shape", "\\(([^)]*)\\)"));
        if (!fits.test(shape)) {
            throw new BadInputException("shape is " + describe(shape) + "; " + shapes);
        }
        return shape;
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
}
