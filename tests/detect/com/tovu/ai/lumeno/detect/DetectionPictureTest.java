package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.awt.Color;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class DetectionPictureTest {
    private static final Detection BOX = new Detection(1, 0.9f, 100f, 120f, 200f, 220f);

    @TempDir
    Path directory;

    @Test
    void aBoxIsOutlinedInItsClassColourWithALabelAbove() {
        BufferedImage canvas = DetectionPicture.canvas(320, null);
        DetectionPicture.draw(canvas, List.of(BOX));
        assertEquals(320, canvas.getWidth());
        assertEquals(320, canvas.getHeight());
        Color colour = DetectionPicture.CLASS_COLOURS[1];
        assertEquals(colour.getRGB(), canvas.getRGB(100, 170), "left edge");
        assertEquals(colour.getRGB(), canvas.getRGB(150, 220), "bottom edge");
        assertEquals(DetectionPicture.BLANK.getRGB(), canvas.getRGB(150, 170), "inside");
        assertEquals(colour.getRGB(), canvas.getRGB(101, 118), "label, left of its text");
    }

    @Test
    void aBackgroundImageIsScaledToTheInputSize() {
        BufferedImage red = new BufferedImage(2, 3, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < 3; y++) {
            for (int x = 0; x < 2; x++) {
                red.setRGB(x, y, Color.RED.getRGB());
            }
        }
        BufferedImage canvas = DetectionPicture.canvas(640, red);
        assertEquals(640, canvas.getWidth());
        assertEquals(640, canvas.getHeight());
        assertEquals(Color.RED.getRGB(), canvas.getRGB(0, 0));
        assertEquals(Color.RED.getRGB(), canvas.getRGB(639, 639));
    }

    @ParameterizedTest
    @ValueSource(strings = {"png", "jpeg"})
    void readsPngAndJpegImages(String format) throws Exception {
        Path file = directory.resolve("photo." + format);
        ImageIO.write(new BufferedImage(40, 30, BufferedImage.TYPE_INT_RGB), format, file.toFile());
        assertEquals(40, DetectionPicture.read(file).getWidth());
    }

    @Test
    void anImageThatIsNoPictureIsNamed() throws IOException {
        Path file = Files.writeString(directory.resolve("photo.jpg"), "not a picture");
        BadInputException error = assertThrows(BadInputException.class, () -> DetectionPicture.read(file));
        assertEquals(file + ": not a PNG or JPEG image", error.getMessage());
    }

    @Test
    void aMissingImageIsNamed() {
        Path file = directory.resolve("absent.png");
        BadInputException error = assertThrows(BadInputException.class, () -> DetectionPicture.read(file));
        assertEquals(file + ": no such file", error.getMessage());
    }

    @Test
    void writesAPngThatReadsBack() throws IOException {
        Path file = directory.resolve("out.png");
        DetectionPicture.write(DetectionPicture.canvas(64, null), file);
        assertEquals(64, ImageIO.read(file.toFile()).getHeight());
    }
}
