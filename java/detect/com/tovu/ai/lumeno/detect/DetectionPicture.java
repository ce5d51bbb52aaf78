package com.tovu.ai.lumeno.detect;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.geom.Line2D;
import java.awt.geom.Rectangle2D;
import java.awt.image.BufferedImage;
import java.util.List;
import java.util.Locale;

/** Draws detections as labelled boxes, one colour per class. */
final class DetectionPicture {
    static final Color[] CLASS_COLOURS = {
        new Color(255, 149, 0),
        new Color(0, 174, 239),
        new Color(76, 217, 100),
        new Color(255, 45, 146),
        new Color(255, 214, 10),
    };
    static final Color BLANK = new Color(30, 34, 40);
    private static final Color GRID = new Color(48, 54, 62);
    // The coarsest cells of the network's output, drawn on a blank canvas for scale.
    private static final int GRID_CELLS = 20;
    private static final float LINE_WIDTH = 2f;
    private static final Font LABEL_FONT = new Font(Font.SANS_SERIF, Font.BOLD, 12);
    private static final int LABEL_PADDING = 3;

    private DetectionPicture() {}

    /** A square canvas of the input size: the photo fitted into it, or a blank grid. */
    static BufferedImage canvas(int inputSize, BufferedImage photo, Fit fit) {
        BufferedImage canvas = new BufferedImage(inputSize, inputSize, BufferedImage.TYPE_INT_RGB);
        Graphics2D graphics = canvas.createGraphics();
        if (photo != null) {
            new Placement(fit, inputSize, photo.getWidth(), photo.getHeight()).draw(graphics, photo);
        } else {
            graphics.setColor(BLANK);
            graphics.fillRect(0, 0, inputSize, inputSize);
            graphics.setColor(GRID);
            for (int line = 1; line < GRID_CELLS; line++) {
                float at = (float) line * inputSize / GRID_CELLS;
                graphics.draw(new Line2D.Float(at, 0, at, inputSize));
                graphics.draw(new Line2D.Float(0, at, inputSize, at));
            }
        }
        graphics.dispose();
        return canvas;
    }

    /** Draws the lowest score first, so that the best detections end up on top. */
    static void draw(BufferedImage canvas, List<Detection> detections) {
        Graphics2D graphics = canvas.createGraphics();
        graphics.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        graphics.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        graphics.setStroke(new BasicStroke(LINE_WIDTH));
        graphics.setFont(LABEL_FONT);
        for (int i = detections.size() - 1; i >= 0; i--) {
            Detection detection = detections.get(i);
            if (isDrawable(detection)) {
                drawBox(graphics, detection, canvas.getWidth());
            }
        }
        graphics.dispose();
    }

    private static boolean isDrawable(Detection detection) {
        return Float.isFinite(detection.left()) && Float.isFinite(detection.top())
                && Float.isFinite(detection.right()) && Float.isFinite(detection.bottom());
    }

    private static void drawBox(Graphics2D graphics, Detection detection, int canvasSize) {
        Color colour = CLASS_COLOURS[Math.floorMod(detection.classIndex(), CLASS_COLOURS.length)];
        float left = Math.min(detection.left(), detection.right());
        float top = Math.min(detection.top(), detection.bottom());
        graphics.setColor(colour);
        graphics.draw(new Rectangle2D.Float(left, top,
                Math.abs(detection.right() - detection.left()), Math.abs(detection.bottom() - detection.top())));

        String label = String.format(Locale.ROOT, "class %d %.2f", detection.classIndex(), detection.score());
        FontMetrics metrics = graphics.getFontMetrics();
        int labelWidth = metrics.stringWidth(label) + 2 * LABEL_PADDING;
        int labelHeight = metrics.getHeight();
        // Above the box where there is room, else just inside its top edge.
        int labelX = Math.max(0, Math.min(Math.round(left), canvasSize - labelWidth));
        int labelY = Math.round(top) - labelHeight >= 0 ? Math.round(top) - labelHeight : Math.max(0, Math.round(top));
        graphics.fillRect(labelX, labelY, labelWidth, labelHeight);
        graphics.setColor(Color.BLACK);
        graphics.drawString(label, labelX + LABEL_PADDING, labelY + metrics.getAscent());
    }
}
