package com.tovu.ai.lumeno.detect;

import com.tovu.ai.lumeno.od.FrameGeometry;
import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.geom.AffineTransform;
import java.awt.image.BufferedImage;

/**
 * How a photo of {@code photoWidth} x {@code photoHeight} pixels, turned clockwise by
 * {@code rotation} degrees, was fitted into the network's input: the library's
 * {@link FrameGeometry}, which maps the detections back into the turned photo.
 */
record Placement(Fit fit, InputSize input, int photoWidth, int photoHeight, int rotation) {
    /** The padding grey of letterboxed detector input. */
    static final Color PADDING = new Color(114, 114, 114);

    Placement(Fit fit, InputSize input, int photoWidth, int photoHeight) {
        this(fit, input, photoWidth, photoHeight, 0);
    }

    FrameGeometry geometry() {
        FrameGeometry upright = fit == Fit.STRETCH
                ? FrameGeometry.stretch(photoWidth, photoHeight, input.width(), input.height())
                : FrameGeometry.letterbox(photoWidth, photoHeight, input.width(), input.height());
        return upright.rotated(rotation);
    }

    /** The turned photo's width: what the photo's pixels are counted in. */
    int uprightWidth() {
        return geometry().uprightWidth();
    }

    /** The turned photo's height. */
    int uprightHeight() {
        return geometry().uprightHeight();
    }

    /** From the turned photo's pixels to the input's: scaled by the gains, then moved by the placed pad. */
    AffineTransform photoToInput() {
        FrameGeometry g = geometry();
        return new AffineTransform(g.gainX(), 0, 0, g.gainY(), g.padLeft(), g.padTop());
    }

    /** Pads the canvas and draws the turned photo into its place, at the size the fit resized it to. */
    void draw(Graphics2D graphics, BufferedImage photo) {
        FrameGeometry g = geometry();
        graphics.setColor(PADDING);
        graphics.fillRect(0, 0, input.width(), input.height());
        graphics.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
        AffineTransform place = AffineTransform.getTranslateInstance(g.padLeft(), g.padTop());
        place.scale((double) g.resizedWidth() / g.uprightWidth(), (double) g.resizedHeight() / g.uprightHeight());
        place.concatenate(turn(photo.getWidth(), photo.getHeight()));
        graphics.drawImage(photo, place, null);
    }

    // Clockwise by the rotation, the turned photo's top left corner at the origin.
    private AffineTransform turn(int width, int height) {
        AffineTransform turn = AffineTransform.getQuadrantRotateInstance(rotation / 90);
        switch (rotation) {
            case 90 -> turn.preConcatenate(AffineTransform.getTranslateInstance(height, 0));
            case 180 -> turn.preConcatenate(AffineTransform.getTranslateInstance(width, height));
            case 270 -> turn.preConcatenate(AffineTransform.getTranslateInstance(0, width));
            default -> {
            }
        }
        return turn;
    }
}
