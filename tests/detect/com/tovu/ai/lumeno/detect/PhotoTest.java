package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Color;
import java.awt.Transparency;
import java.awt.color.ColorSpace;
import java.awt.color.ICC_ColorSpace;
import java.awt.color.ICC_Profile;
import java.awt.image.BufferedImage;
import java.awt.image.ComponentColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.IndexColorModel;
import java.awt.image.Raster;
import java.awt.image.WritableRaster;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.stream.Stream;
import java.util.zip.CRC32;
import javax.imageio.IIOImage;
import javax.imageio.ImageIO;
import javax.imageio.ImageWriter;
import javax.imageio.stream.ImageOutputStream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/** One small photo of each kind, made here, read back upright and in its colours. */
class PhotoTest {
    private static final Color MAROON = new Color(128, 0, 0);
    private static final Color SAMPLE = new Color(200, 50, 10);

    @TempDir
    Path directory;

    /** Name, file bytes, upright size, then points and the colour each must show. */
    static Stream<Arguments> photos() {
        return Stream.of(
                Arguments.of("RGB PNG, not square", png(filled(40, 20, BufferedImage.TYPE_INT_RGB, SAMPLE)), 40, 20,
                        new int[] {39, 19}, new Color[] {SAMPLE}, 0),
                Arguments.of("grey PNG", png(grey(BufferedImage.TYPE_BYTE_GRAY, 100)), 8, 6,
                        new int[] {3, 3}, new Color[] {new Color(100, 100, 100)}, 0),
                Arguments.of("16-bit grey PNG", png(grey(BufferedImage.TYPE_USHORT_GRAY, 100 * 257)), 8, 6,
                        new int[] {3, 3}, new Color[] {new Color(100, 100, 100)}, 0),
                Arguments.of("grey and alpha PNG", png(greyWithAlpha(100)), 8, 6,
                        new int[] {3, 3}, new Color[] {new Color(100, 100, 100)}, 0),
                Arguments.of("palette PNG", png(palette()), 8, 6, new int[] {3, 3}, new Color[] {SAMPLE}, 0),
                Arguments.of("16-bit RGB PNG", png(sixteenBitRgb()), 8, 6, new int[] {3, 3}, new Color[] {SAMPLE}, 0),
                Arguments.of("grey JPEG", jpeg(grey(BufferedImage.TYPE_BYTE_GRAY, 100)), 8, 6,
                        new int[] {3, 3}, new Color[] {new Color(100, 100, 100)}, 2),
                // Adobe CMYK samples are inverted: no cyan, full magenta and yellow, half black.
                Arguments.of("CMYK JPEG", cmykJpeg(0), 16, 8, new int[] {8, 4}, new Color[] {MAROON}, 4),
                Arguments.of("YCCK JPEG", cmykJpeg(2), 16, 8, new int[] {8, 4}, new Color[] {MAROON}, 6),
                // Stored 40 x 20, red left and blue right, to be turned a quarter clockwise.
                Arguments.of("EXIF-rotated JPEG", withExifInJpeg(jpeg(halves()), 6), 20, 40,
                        new int[] {10, 5, 10, 35}, new Color[] {Color.RED, Color.BLUE}, 40),
                // The same in a PNG's eXIf chunk, a quarter anticlockwise.
                Arguments.of("EXIF-rotated PNG", withExifInPng(png(halves()), 8), 20, 40,
                        new int[] {10, 5, 10, 35}, new Color[] {Color.BLUE, Color.RED}, 0));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("photos")
    void eachKindIsReadUprightInItsColours(String kind, byte[] file, int width, int height, int[] points,
            Color[] colours, int tolerance) throws Exception {
        Path path = Files.write(directory.resolve("photo"), file);
        BufferedImage photo = Photo.read(path);
        assertEquals(width, photo.getWidth(), "width");
        assertEquals(height, photo.getHeight(), "height");
        for (int i = 0; i < colours.length; i++) {
            Color seen = new Color(photo.getRGB(points[2 * i], points[2 * i + 1]), true);
            Color expected = colours[i];
            assertTrue(Math.abs(seen.getRed() - expected.getRed()) <= tolerance
                    && Math.abs(seen.getGreen() - expected.getGreen()) <= tolerance
                    && Math.abs(seen.getBlue() - expected.getBlue()) <= tolerance
                    && seen.getAlpha() == 255, "at point " + i + ": " + seen + ", expected " + expected);
        }
    }

    // The same stored samples mean another colour under a linear-light profile than in sRGB: far brighter.
    @Test
    void aJpegIsShownInTheColoursOfItsEmbeddedProfile() throws Exception {
        ICC_Profile linear = ICC_Profile.getInstance(ColorSpace.CS_LINEAR_RGB);
        byte[] file = withJpegSegment(jpeg(filled(16, 8, BufferedImage.TYPE_INT_RGB, SAMPLE)), 0xe2,
                iccSegment(linear.getData()));
        float[] samples = SAMPLE.getRGBColorComponents(null);
        float[] srgb = new ICC_ColorSpace(linear).toRGB(samples);
        Color expected = new Color(srgb[0], srgb[1], srgb[2]);
        assertTrue(expected.getGreen() - SAMPLE.getGreen() > 50, "the profile must make a visible difference");

        Color seen = new Color(Photo.read(Files.write(directory.resolve("profiled.jpg"), file)).getRGB(8, 4));
        assertTrue(Math.abs(seen.getRed() - expected.getRed()) <= 4
                && Math.abs(seen.getGreen() - expected.getGreen()) <= 4
                && Math.abs(seen.getBlue() - expected.getBlue()) <= 4, seen + ", expected " + expected);
    }

    // An APP2 segment holding a whole profile: its name, then chunk 1 of 1.
    private static byte[] iccSegment(byte[] profile) {
        byte[] name = "ICC_PROFILE\0".getBytes(StandardCharsets.ISO_8859_1);
        return ByteBuffer.allocate(name.length + 2 + profile.length).put(name).put((byte) 1).put((byte) 1).put(profile)
                .array();
    }

    // Source 3 x 2, pixels a b c / d e f, as each EXIF orientation puts them upright.
    @ParameterizedTest(name = "orientation {0}")
    @CsvSource({"1, abc/def", "2, cba/fed", "3, fed/cba", "4, def/abc", "5, ad/be/cf", "6, da/eb/fc", "7, fc/eb/da",
        "8, cf/be/ad"})
    void everyOrientationTurnsAndMirrorsAsItSays(int orientation, String upright) {
        BufferedImage source = new BufferedImage(3, 2, BufferedImage.TYPE_INT_ARGB);
        for (int i = 0; i < 6; i++) {
            source.setRGB(i % 3, i / 3, 0xff000000 | ('a' + i));
        }
        BufferedImage turned = Orientation.upright(source, orientation);
        StringBuilder seen = new StringBuilder();
        for (int y = 0; y < turned.getHeight(); y++) {
            seen.append(y == 0 ? "" : "/");
            for (int x = 0; x < turned.getWidth(); x++) {
                seen.append((char) (turned.getRGB(x, y) & 0xff));
            }
        }
        assertEquals(upright, seen.toString());
    }

    private static BufferedImage filled(int width, int height, int type, Color colour) {
        BufferedImage image = new BufferedImage(width, height, type);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                image.setRGB(x, y, colour.getRGB());
            }
        }
        return image;
    }

    private static BufferedImage halves() {
        BufferedImage image = filled(40, 20, BufferedImage.TYPE_INT_RGB, Color.RED);
        for (int y = 0; y < 20; y++) {
            for (int x = 20; x < 40; x++) {
                image.setRGB(x, y, Color.BLUE.getRGB());
            }
        }
        return image;
    }

    private static BufferedImage grey(int type, int sample) {
        BufferedImage image = new BufferedImage(8, 6, type);
        fill(image.getRaster(), sample);
        return image;
    }

    private static BufferedImage greyWithAlpha(int grey) {
        ComponentColorModel model = new ComponentColorModel(ColorSpace.getInstance(ColorSpace.CS_GRAY), true, false,
                Transparency.TRANSLUCENT, DataBuffer.TYPE_BYTE);
        WritableRaster raster = model.createCompatibleWritableRaster(8, 6);
        fill(raster, grey, 255);
        return new BufferedImage(model, raster, false, null);
    }

    private static BufferedImage palette() {
        byte[] reds = {0, (byte) SAMPLE.getRed()};
        byte[] greens = {0, (byte) SAMPLE.getGreen()};
        byte[] blues = {(byte) 255, (byte) SAMPLE.getBlue()};
        BufferedImage image = new BufferedImage(8, 6, BufferedImage.TYPE_BYTE_INDEXED,
                new IndexColorModel(1, 2, reds, greens, blues));
        fill(image.getRaster(), 1);
        return image;
    }

    private static BufferedImage sixteenBitRgb() {
        ComponentColorModel model = new ComponentColorModel(ColorSpace.getInstance(ColorSpace.CS_sRGB), false, false,
                Transparency.OPAQUE, DataBuffer.TYPE_USHORT);
        WritableRaster raster = model.createCompatibleWritableRaster(8, 6);
        fill(raster, SAMPLE.getRed() * 257, SAMPLE.getGreen() * 257, SAMPLE.getBlue() * 257);
        return new BufferedImage(model, raster, false, null);
    }

    private static void fill(WritableRaster raster, int... samples) {
        for (int y = 0; y < raster.getHeight(); y++) {
            for (int x = 0; x < raster.getWidth(); x++) {
                raster.setPixel(x, y, samples);
            }
        }
    }

    /** A four-component JPEG with an Adobe marker; {@code transform} 2 codes it as YCCK. */
    private static byte[] cmykJpeg(int transform) {
        // Inverted CMYK of maroon: 255 (no cyan), 0, 0 (full magenta and yellow), 128 (half black).
        int[] stored = {255, 0, 0, 128};
        if (transform == 2) {
            double red = 255 - stored[0];
            double green = 255 - stored[1];
            double blue = 255 - stored[2];
            stored = new int[] {
                (int) Math.round(0.299 * red + 0.587 * green + 0.114 * blue),
                (int) Math.round(128 - 0.168736 * red - 0.331264 * green + 0.5 * blue),
                (int) Math.round(128 + 0.5 * red - 0.418688 * green - 0.081312 * blue),
                stored[3],
            };
        }
        WritableRaster raster = Raster.createInterleavedRaster(DataBuffer.TYPE_BYTE, 16, 8, 4, null);
        fill(raster, stored);
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        ImageWriter writer = ImageIO.getImageWritersByFormatName("jpeg").next();
        try (ImageOutputStream stream = ImageIO.createImageOutputStream(bytes)) {
            writer.setOutput(stream);
            writer.write(null, new IIOImage(raster, null, null), null);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } finally {
            writer.dispose();
        }
        byte[] adobe = {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, (byte) transform};
        return withJpegSegment(bytes.toByteArray(), 0xee, adobe);
    }

    private static byte[] withExifInJpeg(byte[] jpeg, int orientation) {
        byte[] tiff = tiffWithOrientation(orientation);
        byte[] payload = new byte[6 + tiff.length];
        System.arraycopy("Exif\0\0".getBytes(StandardCharsets.ISO_8859_1), 0, payload, 0, 6);
        System.arraycopy(tiff, 0, payload, 6, tiff.length);
        return withJpegSegment(jpeg, 0xe1, payload);
    }

    /** Inserts a marker segment after the start of image and any JFIF segment. */
    private static byte[] withJpegSegment(byte[] jpeg, int marker, byte[] payload) {
        int at = 2;
        if ((jpeg[3] & 0xff) == 0xe0) {
            at += 2 + ((jpeg[4] & 0xff) << 8 | (jpeg[5] & 0xff));
        }
        ByteBuffer out = ByteBuffer.allocate(jpeg.length + 4 + payload.length);
        out.put(jpeg, 0, at).put((byte) 0xff).put((byte) marker).putShort((short) (payload.length + 2)).put(payload);
        out.put(jpeg, at, jpeg.length - at);
        return out.array();
    }

    private static byte[] withExifInPng(byte[] png, int orientation) {
        byte[] tiff = tiffWithOrientation(orientation);
        int afterHeader = 8 + 25; // signature, then the header chunk of 13 data bytes
        CRC32 crc = new CRC32();
        crc.update("eXIf".getBytes(StandardCharsets.ISO_8859_1));
        crc.update(tiff);
        ByteBuffer out = ByteBuffer.allocate(png.length + 12 + tiff.length);
        out.put(png, 0, afterHeader).putInt(tiff.length).put("eXIf".getBytes(StandardCharsets.ISO_8859_1)).put(tiff)
                .putInt((int) crc.getValue());
        out.put(png, afterHeader, png.length - afterHeader);
        return out.array();
    }

    // Big-endian TIFF data: one directory holding one entry, the orientation.
    private static byte[] tiffWithOrientation(int orientation) {
        return ByteBuffer.allocate(26).put((byte) 'M').put((byte) 'M').putShort((short) 42).putInt(8)
                .putShort((short) 1).putShort((short) 0x0112).putShort((short) 3).putInt(1)
                .putShort((short) orientation).putShort((short) 0).putInt(0).array();
    }

    private static byte[] png(BufferedImage image) {
        return encode(image, "png");
    }

    private static byte[] jpeg(BufferedImage image) {
        return encode(image, "jpeg");
    }

    private static byte[] encode(BufferedImage image, String format) {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try {
            assertTrue(ImageIO.write(image, format, bytes), "no " + format + " writer for this image");
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return bytes.toByteArray();
    }
}
