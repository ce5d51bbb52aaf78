package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.io.Reader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Properties;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * docs/detections.png, the README's picture, against what tools/readme-picture.sh
 * draws today (detect on the built-in sample at the defaults), pixel by pixel
 * once decoded: the PNG encoder may change its bytes, not its pixels.
 */
class ReadmePictureTest {
    private static final int PIXELS_LISTED = 5;

    @TempDir
    Path directory;

    @Test
    void theReadmePictureIsWhatDetectDrawsToday() throws IOException {
        Properties build = new Properties();
        try (Reader properties = Files.newBufferedReader(Path.of("readme.properties"))) {
            build.load(properties);
        }
        Path committed = Path.of(build.getProperty("readme_picture"));
        Path drawn = directory.resolve("detections.png");
        ByteArrayOutputStream output = new ByteArrayOutputStream();
        PrintStream quiet = new PrintStream(output, true);
        assertEquals(0, Detect.run(new String[] {"--png", drawn.toString()}, quiet, quiet), output::toString);
        String differences = differences(ImageIO.read(committed.toFile()), ImageIO.read(drawn.toFile()));
        assertEquals("", differences, () -> committed + " is not what detect draws: " + differences
                + "; if the change is meant, run tools/readme-picture.sh and commit the picture");
    }

    /** Empty when both have the same pixels; else the sizes, or how many pixels differ, where, and the first few. */
    static String differences(BufferedImage expected, BufferedImage drawn) {
        if (expected.getWidth() != drawn.getWidth() || expected.getHeight() != drawn.getHeight()) {
            return String.format(Locale.ROOT, "%dx%d, drawn %dx%d", expected.getWidth(), expected.getHeight(),
                    drawn.getWidth(), drawn.getHeight());
        }
        List<String> listed = new ArrayList<>();
        int count = 0;
        int left = Integer.MAX_VALUE;
        int top = Integer.MAX_VALUE;
        int right = -1;
        int bottom = -1;
        for (int y = 0; y < expected.getHeight(); y++) {
            for (int x = 0; x < expected.getWidth(); x++) {
                int was = expected.getRGB(x, y);
                int is = drawn.getRGB(x, y);
                if (was != is) {
                    count++;
                    left = Math.min(left, x);
                    top = Math.min(top, y);
                    right = Math.max(right, x);
                    bottom = Math.max(bottom, y);
                    if (listed.size() < PIXELS_LISTED) {
                        listed.add(String.format(Locale.ROOT, "(%d, %d) #%08x, drawn #%08x", x, y, was, is));
                    }
                }
            }
        }
        if (count == 0) {
            return "";
        }
        return String.format(Locale.ROOT, "%s %s, within (%d, %d) to (%d, %d): %s%s",
                Counted.of(count, "pixel"), count == 1 ? "differs" : "differ", left, top, right, bottom,
                String.join(", ", listed),
                count > listed.size() ? ", ..." : "");
    }

    @Test
    void differencesNameTheSizesOrThePixels() {
        BufferedImage expected = new BufferedImage(4, 3, BufferedImage.TYPE_INT_ARGB);
        BufferedImage drawn = new BufferedImage(4, 3, BufferedImage.TYPE_INT_ARGB);
        assertEquals("", differences(expected, drawn));
        drawn.setRGB(3, 1, 0xff102030);
        assertEquals("1 pixel differs, within (3, 1) to (3, 1): (3, 1) #00000000, drawn #ff102030",
                differences(expected, drawn));
        drawn.setRGB(0, 2, 0xff000001);
        assertEquals("2 pixels differ, within (0, 1) to (3, 2): (3, 1) #00000000, drawn #ff102030, (0, 2) #00000000, "
                + "drawn #ff000001", differences(expected, drawn));
        assertEquals("4x3, drawn 3x4", differences(expected, new BufferedImage(3, 4, BufferedImage.TYPE_INT_ARGB)));
    }
}
