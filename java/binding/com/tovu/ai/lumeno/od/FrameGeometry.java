package com.tovu.ai.lumeno.od;

import java.nio.IntBuffer;

/**
 * How a camera frame or a photo becomes the network's input, and how the network's boxes
 * come back into it: the frame's size, the clockwise rotation that makes it upright, an
 * optional crop, and the fit into the input.
 *
 * <p>{@link #letterbox} fits as the detector families' own pipelines do: with the upright
 * frame w x h and the input W x H, r = min(W / w, H / h); the frame is resized to
 * (round(w r), round(h r)), rounding half to even, and placed at left = round(dw - 0.1), top =
 * round(dh - 0.1), where dw and dh are the half margins (W - round(w r)) / 2 and (H - round(h
 * r)) / 2. {@link #stretch} resizes each axis on its own to the whole input.
 *
 * <p>A geometry is immutable: every method returns a new one; build it once for a camera
 * configuration and reuse it for every frame. Every value is checked when it is built.
 *
 * <pre>{@code
 * FrameGeometry geometry = FrameGeometry.letterbox(1920, 1080, 640, 640).rotated(90);
 * // geometry.uprightWidth() == 1080, geometry.resizedWidth() == 360, geometry.padLeft() == 140
 * }</pre>
 */
public final class FrameGeometry {
    /** How the upright frame is fitted into the input. */
    public enum Fit {
        /** One scale for both axes, centred, the margins padded. */
        LETTERBOX,
        /** Each axis scaled on its own to fill the input. */
        STRETCH
    }

    /** The number of 32-bit words {@link #writeTo} writes; the native library reads as many. */
    static final int WORDS = 18;

    private final int frameWidth;
    private final int frameHeight;
    private final int rotationDegrees;
    private final int cropLeft;
    private final int cropTop;
    private final int cropWidth;
    private final int cropHeight;
    private final int inputWidth;
    private final int inputHeight;
    private final Fit fit;
    // Derived from the above when built.
    private final int resizedWidth;
    private final int resizedHeight;
    private final int padLeft;
    private final int padTop;
    private final double centreX;
    private final double centreY;
    private final double gainX;
    private final double gainY;

    private FrameGeometry(int frameWidth, int frameHeight, int rotationDegrees, int cropLeft,
            int cropTop, int cropWidth, int cropHeight, int inputWidth, int inputHeight, Fit fit) {
        this.frameWidth = frameWidth;
        this.frameHeight = frameHeight;
        this.rotationDegrees = rotationDegrees;
        this.cropLeft = cropLeft;
        this.cropTop = cropTop;
        this.cropWidth = cropWidth;
        this.cropHeight = cropHeight;
        this.inputWidth = inputWidth;
        this.inputHeight = inputHeight;
        this.fit = fit;
        int w = uprightWidth();
        int h = uprightHeight();
        if (fit == Fit.LETTERBOX) {
            double r = Math.min((double) inputWidth / w, (double) inputHeight / h);
            gainX = r;
            gainY = r;
            resizedWidth = (int) Math.rint(w * r);
            resizedHeight = (int) Math.rint(h * r);
            centreX = (inputWidth - resizedWidth) / 2.0;
            centreY = (inputHeight - resizedHeight) / 2.0;
            padLeft = (int) Math.rint(centreX - 0.1);
            padTop = (int) Math.rint(centreY - 0.1);
        } else {
            gainX = (double) inputWidth / w;
            gainY = (double) inputHeight / h;
            resizedWidth = inputWidth;
            resizedHeight = inputHeight;
            centreX = 0;
            centreY = 0;
            padLeft = 0;
            padTop = 0;
        }
    }

    /**
     * The families' letterbox of a whole frame, not rotated.
     *
     * @param frameWidth the frame's width as delivered, before rotation: at least 1
     * @param frameHeight the frame's height as delivered: at least 1
     * @param inputWidth the network input's width: at least 1
     * @param inputHeight the network input's height: at least 1
     * @return the geometry
     * @throws IllegalArgumentException "frame width is 0; at least 1 expected", and likewise
     *     for the other sizes, the numbers those of the call
     */
    public static FrameGeometry letterbox(int frameWidth, int frameHeight, int inputWidth,
            int inputHeight) {
        return of(frameWidth, frameHeight, inputWidth, inputHeight, Fit.LETTERBOX);
    }

    /**
     * Each axis of a whole frame, not rotated, scaled on its own to the input.
     *
     * @param frameWidth as {@link #letterbox}
     * @param frameHeight as {@link #letterbox}
     * @param inputWidth as {@link #letterbox}
     * @param inputHeight as {@link #letterbox}
     * @return the geometry
     * @throws IllegalArgumentException as {@link #letterbox}
     */
    public static FrameGeometry stretch(int frameWidth, int frameHeight, int inputWidth,
            int inputHeight) {
        return of(frameWidth, frameHeight, inputWidth, inputHeight, Fit.STRETCH);
    }

    private static FrameGeometry of(int frameWidth, int frameHeight, int inputWidth,
            int inputHeight, Fit fit) {
        Refusals.atLeast1("frame width", frameWidth);
        Refusals.atLeast1("frame height", frameHeight);
        Refusals.atLeast1("input width", inputWidth);
        Refusals.atLeast1("input height", inputHeight);
        return new FrameGeometry(frameWidth, frameHeight, 0, 0, 0, frameWidth, frameHeight,
                inputWidth, inputHeight, fit);
    }

    /**
     * The frame turned clockwise by {@code degrees} before it is fitted: CameraX's
     * {@code ImageInfo.getRotationDegrees()}, what makes the frame upright. Boxes then come back
     * in the upright frame.
     *
     * @param degrees 0, 90, 180 or 270
     * @return this geometry with that rotation, its crop kept
     * @throws IllegalArgumentException "rotation is 45; 0, 90, 180 or 270 expected", the number
     *     that of the call
     */
    public FrameGeometry rotated(int degrees) {
        if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) {
            throw new IllegalArgumentException(
                    "rotation is " + degrees + "; 0, 90, 180 or 270 expected");
        }
        return new FrameGeometry(frameWidth, frameHeight, degrees, cropLeft, cropTop, cropWidth,
                cropHeight, inputWidth, inputHeight, fit);
    }

    /**
     * Only a rectangle of the frame is used, in the frame's own pixels as delivered, before
     * rotation: CameraX's {@code ImageProxy.getCropRect()}. Boxes then come back in the upright
     * crop, its top left corner at (0, 0).
     *
     * @param left the crop's left edge: 0 to frame width - 1
     * @param top the crop's top edge: 0 to frame height - 1
     * @param width the crop's width: 1 to frame width - left
     * @param height the crop's height: 1 to frame height - top
     * @return this geometry with that crop, its rotation kept
     * @throws IllegalArgumentException "crop width is 2000; 1 to 1920 expected", and likewise
     *     for the other values, the numbers those of the call
     */
    public FrameGeometry cropped(int left, int top, int width, int height) {
        Refusals.within("crop left", left, 0, frameWidth - 1);
        Refusals.within("crop top", top, 0, frameHeight - 1);
        Refusals.within("crop width", width, 1, frameWidth - left);
        Refusals.within("crop height", height, 1, frameHeight - top);
        return new FrameGeometry(frameWidth, frameHeight, rotationDegrees, left, top, width,
                height, inputWidth, inputHeight, fit);
    }

    /** @return the frame's width as delivered, before rotation */
    public int frameWidth() {
        return frameWidth;
    }

    /** @return the frame's height as delivered, before rotation */
    public int frameHeight() {
        return frameHeight;
    }

    /** @return the clockwise rotation: 0, 90, 180 or 270 */
    public int rotationDegrees() {
        return rotationDegrees;
    }

    /** @return the crop's left edge in the frame as delivered; 0 without a crop */
    public int cropLeft() {
        return cropLeft;
    }

    /** @return the crop's top edge in the frame as delivered; 0 without a crop */
    public int cropTop() {
        return cropTop;
    }

    /** @return the crop's width in the frame as delivered; the frame's without a crop */
    public int cropWidth() {
        return cropWidth;
    }

    /** @return the crop's height in the frame as delivered; the frame's without a crop */
    public int cropHeight() {
        return cropHeight;
    }

    private boolean quarterTurned() {
        return rotationDegrees == 90 || rotationDegrees == 270;
    }

    /** @return the width of the upright crop: what boxes come back in */
    public int uprightWidth() {
        return quarterTurned() ? cropHeight : cropWidth;
    }

    /** @return the height of the upright crop */
    public int uprightHeight() {
        return quarterTurned() ? cropWidth : cropHeight;
    }

    /** @return the network input's width */
    public int inputWidth() {
        return inputWidth;
    }

    /** @return the network input's height */
    public int inputHeight() {
        return inputHeight;
    }

    /** @return how the upright frame is fitted into the input */
    public Fit fit() {
        return fit;
    }

    /** @return the width the upright frame is resized to: round(w r), or the input's */
    public int resizedWidth() {
        return resizedWidth;
    }

    /** @return the height the upright frame is resized to: round(h r), or the input's */
    public int resizedHeight() {
        return resizedHeight;
    }

    /** @return the whole-pixel left margin where the resized frame is placed; 0 for stretch */
    public int padLeft() {
        return padLeft;
    }

    /** @return the whole-pixel top margin; 0 for stretch */
    public int padTop() {
        return padTop;
    }

    /** @return the half margin dw, not rounded; 0 for stretch */
    public double centreX() {
        return centreX;
    }

    /** @return the half margin dh, not rounded; 0 for stretch */
    public double centreY() {
        return centreY;
    }

    /** @return input pixels per upright frame pixel across: r, or W / w for stretch */
    public double gainX() {
        return gainX;
    }

    /** @return input pixels per upright frame pixel down: r, or H / h for stretch */
    public double gainY() {
        return gainY;
    }

    /**
     * Writes the geometry as {@link #WORDS} words at the buffer's position, advancing it: the
     * frame size, rotation, crop, input size, fit (0 letterbox, 1 stretch), resized size, whole
     * pixel pad, then the half margins and gains as the bits of float32 values.
     */
    void writeTo(IntBuffer words) {
        words.put(frameWidth).put(frameHeight).put(rotationDegrees)
                .put(cropLeft).put(cropTop).put(cropWidth).put(cropHeight)
                .put(inputWidth).put(inputHeight).put(fit.ordinal())
                .put(resizedWidth).put(resizedHeight).put(padLeft).put(padTop)
                .put(Float.floatToRawIntBits((float) centreX))
                .put(Float.floatToRawIntBits((float) centreY))
                .put(Float.floatToRawIntBits((float) gainX))
                .put(Float.floatToRawIntBits((float) gainY));
    }

    @Override
    public boolean equals(Object other) {
        if (!(other instanceof FrameGeometry)) {
            return false;
        }
        FrameGeometry that = (FrameGeometry) other;
        return frameWidth == that.frameWidth && frameHeight == that.frameHeight
                && rotationDegrees == that.rotationDegrees && cropLeft == that.cropLeft
                && cropTop == that.cropTop && cropWidth == that.cropWidth
                && cropHeight == that.cropHeight && inputWidth == that.inputWidth
                && inputHeight == that.inputHeight && fit == that.fit;
    }

    @Override
    public int hashCode() {
        int hash = fit.hashCode();
        for (int value : new int[] {frameWidth, frameHeight, rotationDegrees, cropLeft, cropTop,
                cropWidth, cropHeight, inputWidth, inputHeight}) {
            hash = 31 * hash + value;
        }
        return hash;
    }

    @Override
    public String toString() {
        return String.format("FrameGeometry(%s, frame %dx%d, rotated %d, crop %d,%d %dx%d, "
                        + "input %dx%d, resized %dx%d at %d,%d)",
                fit, frameWidth, frameHeight, rotationDegrees, cropLeft, cropTop, cropWidth,
                cropHeight, inputWidth, inputHeight, resizedWidth, resizedHeight, padLeft,
                padTop);
    }
}
