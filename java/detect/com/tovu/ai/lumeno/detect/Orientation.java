package com.tovu.ai.lumeno.detect;

import java.awt.image.BufferedImage;

/** Turns and mirrors a decoded image upright by its EXIF orientation, 1 to 8. */
final class Orientation {
    private Orientation() {}

    static BufferedImage upright(BufferedImage image, int orientation) {
        if (orientation == PhotoOrientation.UPRIGHT) {
            return image;
        }
        int width = image.getWidth();
        int height = image.getHeight();
        boolean turned = orientation >= 5;
        BufferedImage upright = new BufferedImage(turned ? height : width, turned ? width : height,
                BufferedImage.TYPE_INT_ARGB);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int argb = image.getRGB(x, y);
                int mirroredX = width - 1 - x;
                int mirroredY = height - 1 - y;
                switch (orientation) {
                    case 2 -> upright.setRGB(mirroredX, y, argb);
                    case 3 -> upright.setRGB(mirroredX, mirroredY, argb);
                    case 4 -> upright.setRGB(x, mirroredY, argb);
                    case 5 -> upright.setRGB(y, x, argb);
                    case 6 -> upright.setRGB(mirroredY, x, argb);
                    case 7 -> upright.setRGB(mirroredY, mirroredX, argb);
                    default -> upright.setRGB(y, mirroredX, argb);
                }
            }
        }
        return upright;
    }
}
