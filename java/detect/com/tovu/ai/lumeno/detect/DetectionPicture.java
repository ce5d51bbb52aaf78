package com.tovu.ai.lumeno.detect;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.FontFormatException;
import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.geom.Ellipse2D;
import java.awt.geom.Line2D;
import java.awt.geom.Rectangle2D;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Path;
import java.util.List;
import java.util.Locale;
import java.util.stream.IntStream;

/**
 * Draws detections as boxes labelled with their class and score, each class
 * in a colour of its own; with their masks, translucent under the boxes, and
 * their keypoints, joined into a skeleton when they are a person's 17.
 */
final class DetectionPicture {
    /** The colours of classes 0 to 4, those of the built-in sample. */
    static final Color[] FIRST_CLASS_COLOURS = {
        new Color(255, 149, 0),
        new Color(0, 174, 239),
        new Color(76, 217, 100),
        new Color(255, 45, 146),
        new Color(255, 214, 10),
    };
    // Later classes take hues a golden-ratio turn apart, in six groups of saturation and
    // brightness taken in turn, so neighbouring classes differ in both and no two classes
    // the library takes share a colour.
    private static final float GOLDEN_TURN = 0.618034f;
    private static final float[][] SATURATION_BRIGHTNESS = {
        {0.9f, 1f}, {0.55f, 1f}, {1f, 0.85f}, {0.7f, 0.9f}, {0.45f, 0.95f}, {0.95f, 0.75f},
    };
    private static final int LIGHT_LUMA = 128;
    static final Color BLANK = new Color(30, 34, 40);
    private static final Color GRID = new Color(48, 54, 62);
    // The coarsest cells of the network's output, drawn on a blank canvas for scale.
    private static final int GRID_CELLS = 20;
    private static final float LINE_WIDTH = 2f;
    // DejaVu Sans Bold from fonts-dejavu-core, which the scripts install, rather than whatever
    // fontconfig makes of SansSerif: the same glyphs, so the same pixels, on every Debian machine.
    private static final Path LABEL_FONT_FILE = Path.of("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    private static final int LABEL_FONT_SIZE = 12;
    static final Font LABEL_FONT = labelFont();
    private static final int LABEL_PADDING = 3;
    // A mask lets the photo show through: this much of the class colour over it.
    static final int MASK_ALPHA = 112;
    private static final float KEYPOINT_RADIUS = 3.5f;
    private static final float KEYPOINT_CENTRE_RADIUS = 1.5f;
    // Keypoints with a visibility below this are left out, with their limbs.
    static final float VISIBLE = 0.5f;
    // The limbs of the 17 keypoints in COCO order: nose, eyes, ears, shoulders, elbows,
    // wrists, hips, knees, ankles, each left before right.
    static final int[][] PERSON_LIMBS = {
        {15, 13}, {13, 11}, {16, 14}, {14, 12}, {11, 12}, {5, 11}, {6, 12}, {5, 6}, {5, 7}, {6, 8}, {7, 9}, {8, 10},
        {1, 2}, {0, 1}, {0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6},
    };

    private DetectionPicture() {}

    /** The colour of a class: its own for every class from 0 to {@code TfliteRunner.MAX_CLASSES - 1}. */
    static Color classColour(int classIndex) {
        if (classIndex >= 0 && classIndex < FIRST_CLASS_COLOURS.length) {
            return FIRST_CLASS_COLOURS[classIndex];
        }
        int later = Math.abs(classIndex - FIRST_CLASS_COLOURS.length);
        int group = later % SATURATION_BRIGHTNESS.length;
        float turns = (later / SATURATION_BRIGHTNESS.length) * GOLDEN_TURN + (float) group / SATURATION_BRIGHTNESS.length;
        float[] look = SATURATION_BRIGHTNESS[group];
        return new Color(Color.HSBtoRGB(turns - (float) Math.floor(turns), look[0], look[1]));
    }

    /** Black on a light label, white on a dark one (deep blues and reds among the later classes). */
    static Color labelText(Color label) {
        int luma = (299 * label.getRed() + 587 * label.getGreen() + 114 * label.getBlue()) / 1000;
        return luma >= LIGHT_LUMA ? Color.BLACK : Color.WHITE;
    }

    /** A canvas of the input size: the photo fitted into it as {@code placement} says, or a blank grid. */
    static BufferedImage canvas(InputSize input, BufferedImage photo, Placement placement) {
        int width = input.width();
        int height = input.height();
        BufferedImage canvas = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        Graphics2D graphics = canvas.createGraphics();
        if (photo != null) {
            placement.draw(graphics, photo);
        } else {
            graphics.setColor(BLANK);
            graphics.fillRect(0, 0, width, height);
            graphics.setColor(GRID);
            for (int line = 1; line < GRID_CELLS; line++) {
                float x = (float) line * width / GRID_CELLS;
                float y = (float) line * height / GRID_CELLS;
                graphics.draw(new Line2D.Float(x, 0, x, height));
                graphics.draw(new Line2D.Float(0, y, width, y));
            }
        }
        graphics.dispose();
        return canvas;
    }

    /**
     * Draws the masks, then the boxes, then the keypoints, each the lowest
     * score first so that the best end up on top, then every label over them,
     * placed best first so that none covers another. A label that finds no
     * free place is left out; its box's colour still tells its class.
     * {@code extras} holds detection i's details at position i.
     */
    static void draw(BufferedImage canvas, List<Detection> detections, List<DetectionExtras> extras,
            ClassNames names) {
        Graphics2D graphics = canvas.createGraphics();
        graphics.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        graphics.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        graphics.setStroke(new BasicStroke(LINE_WIDTH));
        graphics.setFont(LABEL_FONT);
        int[] drawable = IntStream.range(0, detections.size()).filter(i -> detections.get(i).isFinite()).toArray();
        int[] lowestFirst = IntStream.range(0, drawable.length).map(n -> drawable[drawable.length - 1 - n]).toArray();
        for (int i : lowestFirst) {
            drawMask(graphics, canvas, detections.get(i).classIndex(), extras.get(i).mask());
        }
        for (int i : lowestFirst) {
            drawBox(graphics, detections.get(i));
        }
        for (int i : lowestFirst) {
            drawKeypoints(graphics, detections.get(i).classIndex(), extras.get(i).keypoints());
        }
        FontMetrics metrics = graphics.getFontMetrics();
        LabelLayout layout = new LabelLayout(canvas.getWidth(), canvas.getHeight());
        for (int i : drawable) {
            Detection detection = detections.get(i);
            String label = label(detection, names);
            Rectangle place = layout.place(detection, metrics.stringWidth(label) + 2 * LABEL_PADDING,
                    metrics.getHeight());
            if (place != null) {
                Color colour = classColour(detection.classIndex());
                graphics.setColor(colour);
                graphics.fill(place);
                graphics.setColor(labelText(colour));
                graphics.drawString(label, place.x + LABEL_PADDING, place.y + metrics.getAscent());
            }
        }
        graphics.dispose();
    }

    /** The class's name, or "class N" without names, and the score. */
    static String label(Detection detection, ClassNames names) {
        return String.format(Locale.ROOT, "%s %.2f", names.of(detection.classIndex()), detection.score());
    }

    private static void drawBox(Graphics2D graphics, Detection detection) {
        graphics.setColor(classColour(detection.classIndex()));
        graphics.draw(new Rectangle2D.Float(Math.min(detection.left(), detection.right()),
                Math.min(detection.top(), detection.bottom()),
                Math.abs(detection.right() - detection.left()), Math.abs(detection.bottom() - detection.top())));
    }

    // A grid or input plane covers the whole input, as the canvas does: each cell a block of
    // pixels; a photo plane lies where the photo was placed.
    private static void drawMask(Graphics2D graphics, BufferedImage canvas, int classIndex, Mask mask) {
        if (mask == null) {
            return;
        }
        Color colour = classColour(classIndex);
        int tint = new Color(colour.getRed(), colour.getGreen(), colour.getBlue(), MASK_ALPHA).getRGB();
        BufferedImage cells = new BufferedImage(mask.width(), mask.height(), BufferedImage.TYPE_INT_ARGB);
        for (int row = 0; row < mask.height(); row++) {
            for (int column = 0; column < mask.width(); column++) {
                if (mask.inside(row, column)) {
                    cells.setRGB(column, row, tint);
                }
            }
        }
        Object interpolation = graphics.getRenderingHint(RenderingHints.KEY_INTERPOLATION);
        graphics.setRenderingHint(RenderingHints.KEY_INTERPOLATION,
                RenderingHints.VALUE_INTERPOLATION_NEAREST_NEIGHBOR);
        if (mask.toInput() != null) {
            graphics.drawImage(cells, mask.toInput(), null);
        } else {
            graphics.drawImage(cells, 0, 0, canvas.getWidth(), canvas.getHeight(), null);
        }
        if (interpolation != null) {
            graphics.setRenderingHint(RenderingHints.KEY_INTERPOLATION, interpolation);
        }
    }

    /** Limbs in the class colour between visible keypoints, then a dot on each visible keypoint. */
    private static void drawKeypoints(Graphics2D graphics, int classIndex, float[][] keypoints) {
        Color colour = classColour(classIndex);
        graphics.setColor(colour);
        if (keypoints.length == 17) {
            for (int[] limb : PERSON_LIMBS) {
                float[] from = keypoints[limb[0]];
                float[] to = keypoints[limb[1]];
                if (isVisible(from) && isVisible(to)) {
                    graphics.draw(new Line2D.Float(from[0], from[1], to[0], to[1]));
                }
            }
        }
        for (float[] keypoint : keypoints) {
            if (isVisible(keypoint)) {
                graphics.setColor(colour);
                graphics.fill(dot(keypoint, KEYPOINT_RADIUS));
                graphics.setColor(Color.WHITE);
                graphics.fill(dot(keypoint, KEYPOINT_CENTRE_RADIUS));
            }
        }
    }

    // Without a visibility, every keypoint with finite coordinates is drawn.
    static boolean isVisible(float[] keypoint) {
        return Float.isFinite(keypoint[0]) && Float.isFinite(keypoint[1])
                && (keypoint.length < 3 || keypoint[2] >= VISIBLE);
    }

    private static Ellipse2D dot(float[] keypoint, float radius) {
        return new Ellipse2D.Float(keypoint[0] - radius, keypoint[1] - radius, 2 * radius, 2 * radius);
    }

    private static Font labelFont() {
        try {
            return Font.createFont(Font.TRUETYPE_FONT, LABEL_FONT_FILE.toFile()).deriveFont((float) LABEL_FONT_SIZE);
        } catch (FontFormatException | IOException e) {
            // Off Debian: the same look from the system's own sans-serif, in its own pixels.
            return new Font(Font.SANS_SERIF, Font.BOLD, LABEL_FONT_SIZE);
        }
    }
}
