package com.tovu.ai.lumeno.detect;

import java.awt.image.BufferedImage;
import java.awt.image.Raster;

/**
 * Four-component JPEGs, which javax.imageio cannot show: CMYK, or YCCK when
 * the Adobe marker says so. As Adobe writes them, and as viewers read them,
 * the samples are inverted (255 is no ink). Converted without a colour
 * profile: red = (255 - cyan) x (255 - black) / 255, and so on.
 */
final class PhotoColours {
    private PhotoColours() {}

    static BufferedImage fromCmykJpeg(Raster raster, int adobeTransform) {
        int width = raster.getWidth();
        int height = raster.getHeight();
        BufferedImage rgb = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
        int[] samples = new int[4];
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                raster.getPixel(raster.getMinX() + x, raster.getMinY() + y, samples);
                if (adobeTransform == PhotoMetadata.ADOBE_YCCK) {
                    yccToCmy(samples);
                }
                int black = samples[3];
                int red = samples[0] * black / 255;
                int green = samples[1] * black / 255;
                int blue = samples[2] * black / 255;
                rgb.setRGB(x, y, 0xff000000 | red << 16 | green << 8 | blue);
            }
        }
        return rgb;
    }

    /** YCC to the inverted cyan, magenta and yellow samples they code, as libjpeg decodes YCCK. */
    private static void yccToCmy(int[] samples) {
        double luma = samples[0];
        double blueDifference = samples[1] - 128.0;
        double redDifference = samples[2] - 128.0;
        samples[0] = 255 - clamp(luma + 1.402 * redDifference);
        samples[1] = 255 - clamp(luma - 0.344136 * blueDifference - 0.714136 * redDifference);
        samples[2] = 255 - clamp(luma + 1.772 * blueDifference);
    }

    private static int clamp(double value) {
        return (int) Math.max(0, Math.min(255, Math.round(value)));
    }
}
