package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tovu.ai.lumeno.od.TfliteRunner;
import java.awt.Color;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.BitSet;
import java.util.HashSet;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class DetectionPictureTest {
    private static final Detection BOX = new Detection(1, 0.9f, 100f, 120f, 200f, 220f);

    @TempDir
    Path directory;

    @Test
    void aBoxIsOutlinedInItsClassColourWithALabelAbove() {
        BufferedImage canvas = DetectionPicture.canvas(new InputSize(320, 320), null, null);
        DetectionPicture.draw(canvas, List.of(BOX), List.of(DetectionExtras.anchorOnly(0)), ClassNames.NUMBERED);
        assertEquals(320, canvas.getWidth());
        assertEquals(320, canvas.getHeight());
        Color colour = DetectionPicture.classColour(1);
        assertEquals(colour.getRGB(), canvas.getRGB(100, 170), "left edge");
        assertEquals(colour.getRGB(), canvas.getRGB(150, 220), "bottom edge");
        assertEquals(DetectionPicture.BLANK.getRGB(), canvas.getRGB(150, 170), "inside");
        assertEquals(colour.getRGB(), canvas.getRGB(101, 118), "label, left of its text");
    }

    // The better box's left edge runs through the label above the lower one.
    @Test
    void labelsAreDrawnOverEveryBox() {
        BufferedImage canvas = DetectionPicture.canvas(new InputSize(320, 320), null, null);
        Detection better = new Detection(1, 0.9f, 140f, 50f, 300f, 300f);
        Detection lower = new Detection(0, 0.8f, 100f, 120f, 200f, 220f);
        DetectionPicture.draw(canvas, List.of(better, lower),
                List.of(DetectionExtras.anchorOnly(0), DetectionExtras.anchorOnly(1)), ClassNames.NUMBERED);
        assertEquals(DetectionPicture.classColour(1).getRGB(), canvas.getRGB(140, 200), "the better box's edge");
        assertEquals(DetectionPicture.classColour(0).getRGB(), canvas.getRGB(140, 119), "the lower box's label");
    }

    // A person in input pixels, nose to ankles: the left ankle just visible, the right one not.
    private static final float[][] PERSON = {
        {160, 80, 0.9f}, {165, 75, 0.9f}, {155, 75, 0.9f}, {170, 78, 0.9f}, {150, 78, 0.9f},
        {190, 110, 0.9f}, {130, 110, 0.9f}, {200, 150, 0.9f}, {120, 150, 0.9f}, {205, 190, 0.9f}, {115, 190, 0.9f},
        {180, 190, 0.9f}, {140, 190, 0.9f}, {180, 240, 0.9f}, {140, 240, 0.9f}, {180, 290, 0.5f}, {140, 290, 0.3f},
    };
    private static final Detection PERSON_BOX = new Detection(2, 0.9f, 100f, 60f, 220f, 300f);

    // The mask's 16 x 16 grid covers the 320 x 320 input, 20 pixels a cell: rows 5 to 12 and
    // columns 5 to 9 are x 100 to 199, y 100 to 259, from the box's left edge. The points
    // checked keep off the canvas's grid lines, every 16 pixels.
    @Test
    void aMaskTintsItsCellsUnderTheBoxAndTheSkeletonJoinsVisibleKeypoints() {
        BitSet cells = new BitSet();
        for (int row = 5; row <= 12; row++) {
            cells.set(row * 16 + 5, row * 16 + 10);
        }
        BufferedImage canvas = DetectionPicture.canvas(new InputSize(320, 320), null, null);
        DetectionPicture.draw(canvas, List.of(PERSON_BOX), List.of(new DetectionExtras(0, PERSON, new Mask(16, 16,
                cells))), ClassNames.NUMBERED);
        Color colour = DetectionPicture.classColour(2);
        int blank = DetectionPicture.BLANK.getRGB();
        for (int[] inside : new int[][] {{170, 230}, {125, 100}, {125, 259}, {199, 170}}) {
            assertBlend(colour, canvas.getRGB(inside[0], inside[1]), "mask at " + inside[0] + ", " + inside[1]);
        }
        for (int[] outside : new int[][] {{125, 99}, {125, 260}, {200, 230}, {210, 100}}) {
            assertEquals(blank, canvas.getRGB(outside[0], outside[1]), "outside at " + outside[0] + ", " + outside[1]);
        }
        assertEquals(colour.getRGB(), canvas.getRGB(100, 230), "the box's edge over the mask");
        assertEquals(colour.getRGB(), canvas.getRGB(180, 215), "left hip to left knee, over the mask");
        assertEquals(colour.getRGB(), canvas.getRGB(180, 265), "left knee to the just visible left ankle");
        assertEquals(Color.WHITE.getRGB(), canvas.getRGB(180, 240), "the left knee's dot");
        assertEquals(blank, canvas.getRGB(140, 265), "no limb to the unseen right ankle");
        assertEquals(blank, canvas.getRGB(140, 290), "no dot on the unseen right ankle");
    }

    // Other counts than a person's 17 have no known limbs; two values each, every keypoint is seen.
    @Test
    void otherKeypointsAreDotsAlone() {
        float[][] keypoints = new float[16][];
        for (int k = 0; k < keypoints.length; k++) {
            keypoints[k] = new float[] {PERSON[k][0], PERSON[k][1]};
        }
        BufferedImage canvas = DetectionPicture.canvas(new InputSize(320, 320), null, null);
        DetectionPicture.draw(canvas, List.of(PERSON_BOX), List.of(new DetectionExtras(0, keypoints, null)),
                ClassNames.NUMBERED);
        assertEquals(DetectionPicture.BLANK.getRGB(), canvas.getRGB(180, 215), "no limb");
        assertEquals(Color.WHITE.getRGB(), canvas.getRGB(180, 240), "a dot");
        assertEquals(Color.WHITE.getRGB(), canvas.getRGB(140, 240), "a dot");
    }

    // The class colour over the blank canvas at the mask's opacity, to AWT's rounding.
    private static void assertBlend(Color colour, int rgb, String where) {
        Color drawn = new Color(rgb);
        int[] over = {colour.getRed(), colour.getGreen(), colour.getBlue()};
        int[] under = {DetectionPicture.BLANK.getRed(), DetectionPicture.BLANK.getGreen(),
            DetectionPicture.BLANK.getBlue()};
        int[] got = {drawn.getRed(), drawn.getGreen(), drawn.getBlue()};
        for (int c = 0; c < 3; c++) {
            float expected = (over[c] * DetectionPicture.MASK_ALPHA + under[c] * (255f - DetectionPicture.MASK_ALPHA))
                    / 255f;
            assertTrue(Math.abs(got[c] - expected) <= 1, where + ": " + drawn + ", channel " + c + " " + expected);
        }
    }

    // Not the system's SansSerif, which fontconfig may map to another font on another machine.
    @Test
    void labelsAreSetInDejaVuSansBoldFromItsFile() {
        assertEquals("DejaVu Sans Bold", DetectionPicture.LABEL_FONT.getFontName(Locale.ROOT));
        assertEquals(12, DetectionPicture.LABEL_FONT.getSize());
    }

    @Test
    void aLabelGivesTheClassNameOrNumberAndTheScore() {
        assertEquals("class 1 0.90", DetectionPicture.label(BOX, ClassNames.NUMBERED));
        assertEquals("bicycle 0.90", DetectionPicture.label(BOX, new ClassNames(List.of("person", "bicycle"))));
    }

    @Test
    void aStretchedPhotoFillsTheCanvas() {
        BufferedImage canvas = DetectionPicture.canvas(InputSize.DEFAULT, red(2, 3), new Placement(Fit.STRETCH, InputSize.DEFAULT, 2, 3));
        assertEquals(640, canvas.getWidth());
        assertEquals(640, canvas.getHeight());
        assertEquals(Color.RED.getRGB(), canvas.getRGB(0, 0));
        assertEquals(Color.RED.getRGB(), canvas.getRGB(639, 639));
    }

    // A 200 x 100 photo scaled by 3.2 to 640 x 320: the padding rows above and below it,
    // 160 in a square input, 32 in a wide one, and the photo's first and last rows.
    @ParameterizedTest(name = "into {0}x{1}")
    @CsvSource({"640, 640, 160", "640, 384, 32"})
    void aLetterboxedPhotoIsCentredWholeBetweenPadding(int width, int height, int padding) {
        BufferedImage canvas = DetectionPicture.canvas(new InputSize(width, height), red(200, 100),
                new Placement(Fit.LETTERBOX, new InputSize(width, height), 200, 100));
        assertEquals(width, canvas.getWidth());
        assertEquals(height, canvas.getHeight());
        assertEquals(Placement.PADDING.getRGB(), canvas.getRGB(320, padding - 2));
        assertEquals(Color.RED.getRGB(), canvas.getRGB(0, padding + 2));
        assertEquals(Color.RED.getRGB(), canvas.getRGB(639, padding + 317));
        assertEquals(Placement.PADDING.getRGB(), canvas.getRGB(320, padding + 321));
    }

    @Test
    void everyClassTheLibraryTakesHasAColourOfItsOwn() {
        Set<Integer> colours = new HashSet<>(List.of(DetectionPicture.BLANK.getRGB(), Placement.PADDING.getRGB(),
                Color.BLACK.getRGB()));
        for (int k = 0; k < TfliteRunner.MAX_CLASSES; k++) {
            assertTrue(colours.add(DetectionPicture.classColour(k).getRGB()), "class " + k + " repeats a colour");
        }
    }

    @Test
    void neighbouringClassesAndTheFirstEightyAreWellApart() {
        for (int k = 0; k + 1 < TfliteRunner.MAX_CLASSES; k++) {
            assertTrue(distance(k, k + 1) >= 60, "classes " + k + " and " + (k + 1));
        }
        for (int a = 0; a < 80; a++) {
            for (int b = a + 1; b < 80; b++) {
                assertTrue(distance(a, b) >= 12, "classes " + a + " and " + b);
            }
        }
    }

    // Luma 127 and 128 sit on either side of the rule; pure blue is dark, yellow light.
    @ParameterizedTest(name = "{0}")
    @CsvSource({"127 127 127, white", "128 128 128, black", "0 0 255, white", "255 214 10, black"})
    void labelTextStandsOutFromItsLabel(String rgb, String text) {
        String[] parts = rgb.split(" ");
        Color label = new Color(Integer.parseInt(parts[0]), Integer.parseInt(parts[1]), Integer.parseInt(parts[2]));
        assertEquals(text.equals("white") ? Color.WHITE : Color.BLACK, DetectionPicture.labelText(label));
    }

    private static double distance(int a, int b) {
        Color first = DetectionPicture.classColour(a);
        Color second = DetectionPicture.classColour(b);
        return Math.sqrt(Math.pow(first.getRed() - second.getRed(), 2) + Math.pow(first.getGreen() - second.getGreen(), 2)
                + Math.pow(first.getBlue() - second.getBlue(), 2));
    }

    private static BufferedImage red(int width, int height) {
        BufferedImage red = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                red.setRGB(x, y, Color.RED.getRGB());
            }
        }
        return red;
    }

    @Test
    void writesAPngThatReadsBackAndLeavesNoPartialFile() throws IOException {
        Path file = directory.resolve("out.png");
        PictureFile.write(DetectionPicture.canvas(new InputSize(64, 64), null, null), file);
        assertEquals(64, ImageIO.read(file.toFile()).getHeight());
        try (var files = Files.list(directory)) {
            assertEquals(List.of(file), files.toList());
        }
    }
}
