package com.tovu.ai.lumeno.detect;

import static com.tovu.ai.lumeno.detect.NpyFiles.BATCHED;
import static com.tovu.ai.lumeno.detect.NpyFiles.PLAIN;
import static com.tovu.ai.lumeno.detect.NpyFiles.npy;
import static com.tovu.ai.lumeno.tensors.OutputLayout.ROWS;
import static com.tovu.ai.lumeno.tensors.OutputLayout.VALUES_PER_ROW;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.io.RandomAccessFile;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

class NpyReaderTest {
    private static final int DATA_BYTES = ROWS * VALUES_PER_ROW * Float.BYTES;
    private static final String SHAPES = "(1, a, b) or (a, b) expected";
    private static final String DTYPES = "little-endian float32 ('<f4'), uint8 ('|u1') or int8 ('|i1') expected";

    @TempDir
    Path directory;

    @ParameterizedTest(name = "version {0}, shape {1}")
    @CsvSource(delimiter = ';', value = {"1; (1, 25200, 10)", "1; (25200, 10)", "2; (1,25200,10)", "3; (25200,10)"})
    void readsEveryValueInRowOrderBitForBit(int version, String shape) throws Exception {
        float[][] rows = distinctRows();
        Tensor tensor = NpyReader.read(write("good.npy", npy(version, "<f4", "False", shape, NpyFiles.floats(rows))));
        assertEquals(Element.FLOAT32, tensor.type());
        assertEquals(ROWS, tensor.outer());
        assertEquals(10, tensor.inner());
        float[] values = NpyFiles.values(tensor);
        for (int row = 0; row < ROWS; row++) {
            assertEquals(bits(rows[row]), bits(Arrays.copyOfRange(values, row * 10, row * 10 + 10)), "row " + row);
        }
    }

    @ParameterizedTest(name = "shape {0}")
    @CsvSource(delimiter = ';', value = {"(6300, 85); 6300; 85", "(1, 84, 8400); 84; 8400", "(1, 3, 6); 3; 6",
        "(1, 1, 1); 1; 1", "(1, 0, 85); 0; 85", "(85, 0); 85; 0"})
    void readsAnyTwoDimensions(String shape, int outer, int inner) throws Exception {
        float[] values = new float[outer * inner];
        for (int i = 0; i < values.length; i++) {
            values[i] = i + 0.25f;
        }
        Tensor tensor = NpyReader.read(write("any.npy", npy(1, "<f4", "False", shape, NpyFiles.floats(values))));
        assertEquals(outer, tensor.outer());
        assertEquals(inner, tensor.inner());
        assertEquals(shape, tensor.shape());
        assertArrayEquals(values, NpyFiles.values(tensor));
    }

    // NumPy writes one-byte types with '|'; any byte-order mark means the same for them.
    @ParameterizedTest(name = "{0}")
    @CsvSource({"|u1, UINT8", "<u1, UINT8", "|i1, INT8", ">i1, INT8"})
    void readsOneByteIntegersByteForByte(String descr, Element type) throws Exception {
        byte[] data = {0, 1, (byte) 127, (byte) 128, (byte) 255, 42};
        Tensor tensor = NpyReader.read(write("q.npy", npy(1, descr, "False", "(2, 3)", data)));
        assertEquals(type, tensor.type());
        byte[] read = new byte[data.length];
        tensor.data().duplicate().get(read);
        assertArrayEquals(data, read);
    }

    static Stream<Arguments> brokenFiles() {
        byte[] data = new byte[DATA_BYTES];
        byte[] good = npy(1, "<f4", "False", BATCHED, data);
        return Stream.of(
                Arguments.of("float64", npy(1, "<f8", "False", BATCHED, new byte[2 * DATA_BYTES]),
                        "dtype is '<f8'; " + DTYPES),
                Arguments.of("big-endian", npy(1, ">f4", "False", PLAIN, data), "dtype is '>f4'; " + DTYPES),
                Arguments.of("int32", npy(1, "<i4", "False", PLAIN, data), "dtype is '<i4'; " + DTYPES),
                Arguments.of("uint16", npy(1, "<u2", "False", PLAIN, data), "dtype is '<u2'; " + DTYPES),
                Arguments.of("uint8 one byte short", npy(1, "|u1", "False", "(3, 6)", new byte[17]),
                        "truncated: 17 data bytes; 18 expected for shape (3, 6)"),
                Arguments.of("two batches", npy(1, "<f4", "False", "(2, 25200, 10)", new byte[2 * DATA_BYTES]),
                        "shape is (2, 25200, 10); " + SHAPES),
                Arguments.of("flat", npy(1, "<f4", "False", "(252000,)", data), "shape is (252000,); " + SHAPES),
                Arguments.of("absurd rows", npy(1, "<f4", "False", "(4611686018427387904, 10)", data),
                        "shape is (4611686018427387904, 10); " + SHAPES),
                Arguments.of("Fortran order", npy(1, "<f4", "True", PLAIN, data),
                        "array is in Fortran order; C order expected"),
                Arguments.of("truncated data", Arrays.copyOf(good, good.length - 4),
                        "truncated: 1007996 data bytes; 1008000 expected for shape (1, 25200, 10)"),
                Arguments.of("trailing bytes", Arrays.copyOf(good, good.length + 8),
                        "too long: 1008008 data bytes; 1008000 expected for shape (1, 25200, 10)"),
                Arguments.of("truncated header", Arrays.copyOf(good, 40), "truncated inside the header"),
                Arguments.of("version bytes missing", Arrays.copyOf(good, 7), "truncated inside the header"),
                Arguments.of("no shape", npy(1, "{'descr': '<f4', 'fortran_order': False, }", data),
                        "malformed header: no readable 'shape'"),
                Arguments.of("unknown version", versioned(good, 9), "unsupported .npy format version 9.0"),
                Arguments.of("text", "centre x, centre y\n".getBytes(StandardCharsets.US_ASCII),
                        "not a .npy file (no NumPy magic string)"),
                Arguments.of("empty", new byte[0], "not a .npy file (no NumPy magic string)"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("brokenFiles")
    void rejectsWithOneLineNamingTheFileAndTheFault(String name, byte[] contents, String fault) throws IOException {
        Path file = write("broken.npy", contents);
        BadInputException error = assertThrows(BadInputException.class, () -> NpyReader.read(file));
        assertEquals(file + ": " + fault, error.getMessage());
    }

    @Test
    void aHugeFileIsRefusedUnread() throws IOException {
        Path file = directory.resolve("video.npy");
        try (RandomAccessFile sparse = new RandomAccessFile(file.toFile(), "rw")) {
            sparse.setLength(300_000_000);
        }
        BadInputException error = assertThrows(BadInputException.class, () -> NpyReader.read(file));
        assertEquals(file + ": 300000000 bytes; detect reads tensors of at most 268435456 bytes", error.getMessage());
    }

    @Test
    void aMissingFileIsNamed() {
        Path file = directory.resolve("absent.npy");
        BadInputException error = assertThrows(BadInputException.class, () -> NpyReader.read(file));
        assertEquals(file + ": no such file", error.getMessage());
    }

    @Test
    void theCommandReportsABadFileOnOneLineWithStatusTwo() throws IOException {
        Path file = write("wrong.npy", npy(1, "<f4", "False", "(1, 2, 25200, 5)", new byte[2 * ROWS * 5 * 4]));
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = Detect.run(new String[] {file.toString()}, new PrintStream(out, true), new PrintStream(err, true));
        assertEquals(2, status);
        assertEquals("", out.toString());
        assertEquals("detect: " + file + ": shape is (1, 2, 25200, 5); " + SHAPES + "\n", err.toString());
    }

    // Every value different, with a negative zero, infinities and a NaN with a payload among them.
    private static float[][] distinctRows() {
        float[][] rows = new float[ROWS][10];
        for (int row = 0; row < ROWS; row++) {
            for (int position = 0; position < 10; position++) {
                rows[row][position] = row * 10 + position + 0.5f;
            }
        }
        rows[3][0] = -0.0f;
        rows[3][1] = Float.POSITIVE_INFINITY;
        rows[3][2] = Float.NEGATIVE_INFINITY;
        rows[3][3] = Float.intBitsToFloat(0x7fc01234);
        return rows;
    }

    private static byte[] versioned(byte[] file, int version) {
        byte[] copy = file.clone();
        copy[6] = (byte) version;
        return copy;
    }

    private static String bits(float[] row) {
        StringBuilder bits = new StringBuilder();
        for (float value : row) {
            bits.append(Integer.toHexString(Float.floatToRawIntBits(value))).append(' ');
        }
        return bits.toString();
    }

    private Path write(String name, byte[] contents) throws IOException {
        return Files.write(directory.resolve(name), contents);
    }
}
