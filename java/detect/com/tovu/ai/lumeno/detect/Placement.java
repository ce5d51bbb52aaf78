package com.tovu.ai.lumeno.detect;

import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.geom.AffineTransform;
import java.awt.image.BufferedImage;

/**
 * Where a photo of {@code photoWidth} x {@code photoHeight} pixels sits in the
 * network's input: the scale on each axis and the offset of its top left
 * corner. Maps boxes from input pixels back to photo pixels.
 */
record Placement(Fit fit, InputSize input, int photoWidth, int photoHeight) {
    /** The padding grey of letterboxed detector input. */
    static final Color PADDING = new Color(114, 114, 114);

    double scaleX() {
        return fit == Fit.STRETCH ? (double) input.width() / photoWidth : letterboxScale();
    }

    double scaleY() {
        return fit == Fit.STRETCH ? (double) input.height() / photoHeight : letterboxScale();
    }

    double offsetX() {
        return (input.width() - photoWidth * scaleX()) / 2;
    }

    double offsetY() {
        return (input.height() - photoHeight * scaleY()) / 2;
    }

    /** {left, top, right, bottom} in photo pixels, clipped to the photo. */
    float[] toPhoto(Detection detection) {
        return new float[] {
            (float) photoX(detection.left()),
            (float) photoY(detection.top()),
            (float) photoX(detection.right()),
            (float) photoY(detection.bottom()),
        };
    }

    /** Pads the canvas and draws the photo into its place. */
    void draw(Graphics2D graphics, BufferedImage photo) {
        graphics.setColor(PADDING);
        graphics.fillRect(0, 0, input.width(), input.height());
        graphics.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
        graphics.drawImage(photo, new AffineTransform(scaleX(), 0, 0, scaleY(), offsetX(), offsetY()), null);
    }

    private double letterboxScale() {
        return Math.min((double) input.width() / photoWidth, (double) input.height() / photoHeight);
    }

    // NaN stays NaN: clipping must not invent a coordinate.
    private double photoX(float x) {
        double at = (x - offsetX()) / scaleX();
        return Double.isNaN(at) ? at : Math.max(0, Math.min(photoWidth, at));
    }

    private double photoY(float y) {
        double at = (y - offsetY()) / scaleY();
        return Double.isNaN(at) ? at : Math.max(0, Math.min(photoHeight, at));
    }
}
