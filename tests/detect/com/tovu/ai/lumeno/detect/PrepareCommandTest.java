package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class PrepareCommandTest {
    @TempDir
    Path directory;

    private record Run(int status, String out, String err) {}

    private static Run run(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int status = Detect.run(args, new PrintStream(out, true, StandardCharsets.UTF_8),
                new PrintStream(err, true, StandardCharsets.UTF_8));
        return new Run(status, out.toString(StandardCharsets.UTF_8), err.toString(StandardCharsets.UTF_8));
    }

    /** The .npy file's header dictionary and its data. */
    private record Npy(String header, byte[] data) {
        static Npy read(Path file) throws Exception {
            byte[] bytes = Files.readAllBytes(file);
            int length = (bytes[8] & 0xff) | (bytes[9] & 0xff) << 8;
            return new Npy(new String(bytes, 10, length, StandardCharsets.US_ASCII).strip(),
                    Arrays.copyOfRange(bytes, 10 + length, bytes.length));
        }
    }

    private Path photo(int width, int height, int... rgb) throws Exception {
        BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        image.setRGB(0, 0, width, height, rgb, 0, width);
        Path file = directory.resolve("photo.png");
        ImageIO.write(image, "png", file.toFile());
        return file;
    }

    @Test
    void writesThePhotosBytesInTheLayoutAsked() throws Exception {
        Path photo = photo(2, 1, 0x102030, 0x405060);
        Path out = directory.resolve("input.npy");
        Run nhwc = run("--prepare", photo.toString(), "--input-size", "2x1", "--input-type", "uint8",
                "--input-layout", "nhwc", "--out", out.toString());
        assertEquals(0, nhwc.status(), nhwc.err());
        assertEquals("input written to " + out + " (1 x 1 x 2 x 3 nhwc uint8; the frame resized to 2 x 1 at 0, 0)\n",
                nhwc.out());
        Npy npy = Npy.read(out);
        assertEquals("{'descr': '|u1', 'fortran_order': False, 'shape': (1, 1, 2, 3), }", npy.header());
        assertArrayEquals(new byte[] {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, npy.data());

        Run bgr = run("--prepare", photo.toString(), "--input-size", "2x1", "--input-type", "int8", "--channels",
                "bgr", "--out", out.toString());
        assertEquals(0, bgr.status(), bgr.err());
        assertArrayEquals(new byte[] {0x30 - 128, 0x60 - 128, 0x20 - 128, 0x50 - 128, 0x10 - 128, 0x40 - 128},
                Npy.read(out).data());
    }

    @Test
    void letterboxesFloatsWithThePadValue() throws Exception {
        Path photo = photo(2, 1, 0xffffff, 0xffffff);
        Path out = directory.resolve("input.npy");
        Run padded = run("--prepare", photo.toString(), "--input-size", "2x3", "--pad-value", "0", "--out",
                out.toString());
        assertEquals(0, padded.status(), padded.err());
        Npy npy = Npy.read(out);
        assertEquals("{'descr': '<f4', 'fortran_order': False, 'shape': (1, 3, 3, 2), }", npy.header());
        ByteBuffer values = ByteBuffer.wrap(npy.data()).order(ByteOrder.LITTLE_ENDIAN);
        float[] red = new float[6];
        for (int i = 0; i < red.length; i++) {
            red[i] = values.getFloat(4 * i);
        }
        assertArrayEquals(new float[] {0, 0, 1, 1, 0, 0}, red);
    }

    private Path yuv(String layout, byte[] y, byte[] u, byte[] v) throws Exception {
        ByteArrayOutputStream frame = new ByteArrayOutputStream();
        frame.write(y);
        if (layout.equals("i420")) {
            frame.write(u);
            frame.write(v);
        } else {
            for (int i = 0; i < u.length; i++) {
                frame.write(layout.equals("nv21") ? v[i] : u[i]);
                frame.write(layout.equals("nv21") ? u[i] : v[i]);
            }
        }
        return Files.write(directory.resolve(layout + ".yuv"), frame.toByteArray());
    }

    @Test
    void readsEachRawLayoutAlikeAndTurnsTheFrame() throws Exception {
        byte[] y = new byte[6 * 3];
        for (int i = 0; i < y.length; i++) {
            y[i] = (byte) (16 + 11 * i);
        }
        byte[] u = {10, (byte) 200, 90, 60, 120, (byte) 240};
        byte[] v = {(byte) 250, 30, (byte) 128, 77, 5, (byte) 180};
        byte[] first = null;
        for (String layout : new String[] {"i420", "nv21", "nv12"}) {
            Path out = directory.resolve(layout + ".npy");
            Run prepared = run("--yuv", yuv(layout, y, u, v).toString(), "--frame-size", "6x3", "--yuv-layout", layout,
                    "--rotation", "90", "--input-size", "3x6", "--fit", "stretch", "--input-type", "uint8",
                    "--out", out.toString());
            assertEquals(0, prepared.status(), prepared.err());
            assertTrue(prepared.out().contains("(1 x 3 x 6 x 3 nchw uint8; the frame resized to 3 x 6 at 0, 0)"),
                    prepared.out());
            byte[] data = Npy.read(out).data();
            if (first == null) {
                first = data;
            }
            assertArrayEquals(first, data, layout);
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "--prepare a.png --yuv b.yuv --out x.npy | give --prepare PHOTO or --yuv FRAME, one of them",
        "--input-size 640 --out x.npy --prepare | --prepare needs a value",
        "--prepare a.png | --prepare and --yuv need --out FILE.npy",
        "--yuv b.yuv --out x.npy | --yuv needs --frame-size WxH",
        "--prepare a.png --frame-size 4x4 --out x.npy | --frame-size needs --yuv",
        "--yuv b.yuv --frame-size 4 --out x.npy | --frame-size must be two whole numbers of at least 1 joined by x, as in 1920x1080, not '4'",
        "--prepare a.png --rotation 45 --out x.npy | --rotation must be 0, 90, 180 or 270, not '45'",
        "--prepare a.png --input-type int4 --out x.npy | --input-type must be float32 or uint8 or int8, not 'int4'",
        "--prepare a.png --input-layout chw --out x.npy | --input-layout must be nchw or nhwc, not 'chw'",
        "--prepare a.png --channels rgba --out x.npy | --channels must be rgb or bgr, not 'rgba'",
        "--prepare a.png --pad-value 256 --out x.npy | --pad-value must be a whole number from 0 to 255, not '256'",
        "--prepare a.png --input-scale 0.5 --out x.npy | --input-scale is for a uint8 or int8 input, not float32",
        "--prepare a.png --yuv-layout yuy2 --out x.npy | --yuv-layout must be i420 or nv21 or nv12, not 'yuy2'",
        "--prepare a.png --conf 0.5 --out x.npy | unknown option '--conf' with --prepare or --yuv (see --prepare --help)",
    })
    void refusesBadOptions(String args, String message) {
        Run refused = run(args.strip().split(" +"));
        assertEquals(Detect.BAD_INPUT, refused.status());
        assertEquals("detect: " + message + "\n", refused.err());
    }

    @Test
    void refusesAFrameOfTheWrongSizeAndAZeroPointOutOfRange() throws Exception {
        Path frame = Files.write(directory.resolve("frame.yuv"), new byte[100]);
        Run wrong = run("--yuv", frame.toString(), "--frame-size", "8x8", "--out", "x.npy");
        assertEquals("detect: " + frame + ": 100 bytes; a 8x8 nv21 frame holds 96\n", wrong.err());
        Path photo = photo(1, 1, 0);
        Run zeroPoint = run("--prepare", photo.toString(), "--input-type", "int8", "--input-zero-point", "200",
                "--out", "x.npy");
        assertEquals("detect: --input-zero-point: input zero point is 200; -128 to 127 expected\n", zeroPoint.err());
    }
}
