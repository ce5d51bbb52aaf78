package com.tovu.ai.lumeno.detect;

import java.awt.color.ColorSpace;
import java.awt.image.BufferedImage;
import java.awt.image.ComponentColorModel;
import java.awt.image.Raster;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.file.Path;
import java.util.Iterator;
import java.util.Locale;
import javax.imageio.ImageIO;
import javax.imageio.ImageReader;
import javax.imageio.stream.ImageInputStream;

/**
 * A PNG or JPEG photo as it is meant to be seen: upright by its EXIF
 * orientation, in sRGB with alpha, whatever colour model the file carries
 * (grey, palette, 16 bits a sample, CMYK and YCCK JPEGs among them), with
 * its embedded colour profile applied. JPEGs are decoded by TwelveMonkeys'
 * reader, which javax.imageio prefers once it is on the class path.
 */
final class Photo {
    private Photo() {}

    static BufferedImage read(Path file) throws BadInputException {
        byte[] bytes = InputFiles.read(file, "photos");
        try (ImageInputStream stream = ImageIO.createImageInputStream(new ByteArrayInputStream(bytes))) {
            Iterator<ImageReader> readers = ImageIO.getImageReaders(stream);
            String format = readers.hasNext() ? readers.next().getFormatName().toLowerCase(Locale.ROOT) : "";
            if (!format.equals("png") && !format.equals("jpeg")) {
                throw new BadInputException(file + ": not a PNG or JPEG image");
            }
            ImageReader reader = ImageIO.getImageReadersByFormatName(format).next();
            try {
                reader.setInput(stream);
                return Orientation.upright(toArgb(reader.read(0)), PhotoOrientation.of(bytes, format));
            } finally {
                reader.dispose();
            }
        } catch (IOException | RuntimeException e) {
            // javax.imageio reports damaged files with runtime exceptions too.
            throw new BadInputException(file + ": cannot decode the image: "
                    + (e.getMessage() != null ? e.getMessage() : "damaged file"));
        }
    }

    /**
     * Grey images are converted by hand: Java takes their samples as linear
     * light and would brighten them, while PNG and JPEG store them gamma-coded
     * like sRGB.
     */
    static BufferedImage toArgb(BufferedImage image) {
        int width = image.getWidth();
        int height = image.getHeight();
        BufferedImage argb = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
        if (image.getColorModel() instanceof ComponentColorModel model
                && model.getColorSpace().getType() == ColorSpace.TYPE_GRAY) {
            Raster raster = image.getRaster();
            int greyMax = (1 << model.getComponentSize(0)) - 1;
            boolean alpha = model.hasAlpha();
            int alphaMax = alpha ? (1 << model.getComponentSize(1)) - 1 : 1;
            for (int y = 0; y < height; y++) {
                for (int x = 0; x < width; x++) {
                    int grey = eightBits(raster.getSample(x, y, 0), greyMax);
                    int opacity = alpha ? eightBits(raster.getSample(x, y, 1), alphaMax) : 255;
                    argb.setRGB(x, y, opacity << 24 | grey << 16 | grey << 8 | grey);
                }
            }
        } else {
            argb.setRGB(0, 0, width, height, image.getRGB(0, 0, width, height, null, 0, width), 0, width);
        }
        return argb;
    }

    static int eightBits(int sample, int max) {
        return (int) ((sample * 255L + max / 2) / max);
    }
}
