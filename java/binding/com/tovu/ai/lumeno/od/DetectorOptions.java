package com.tovu.ai.lumeno.od;

import java.util.Objects;

/**
 * Everything a {@link Detector} is set up with: what the tensor is ({@link OutputFormat}),
 * how to suppress ({@link SuppressionSettings}), how the frame was fitted into the input
 * ({@link FrameGeometry}), and for a segmentation network its prototypes and the size its
 * masks are given at. Immutable: every method returns new options; {@link Detector#create}
 * checks them together.
 *
 * <pre>{@code
 * DetectorOptions options = DetectorOptions.of(OutputFormat.columns(8400, 80).withoutObjectness())
 *         .suppression(SuppressionSettings.of(0.25, 0.45).maxDetections(100))
 *         .geometry(FrameGeometry.letterbox(1920, 1080, 640, 640).rotated(90));
 * }</pre>
 */
public final class DetectorOptions {
    /** Where a detection's mask is given. */
    public enum MaskSize {
        /** On the prototypes' grid, as the network gives it. */
        GRID,
        /** At the network's input size, upsampled bilinearly from the grid. */
        INPUT,
        /** In the upright frame of the {@link FrameGeometry}, cut to the box there. */
        FRAME
    }

    /**
     * Which of the geometry's two pads boxes and keypoints are mapped back with: the
     * whole-pixel one the letterbox placed ({@link FrameGeometry#padLeft()}), or the
     * fractional half margin ({@link FrameGeometry#centreX()}). Stretch has no pad.
     */
    public enum Pads {
        /** Both with the whole-pixel pad, where the frame really lies: the default. */
        WHOLE_PIXEL,
        /** Boxes with the whole-pixel pad, keypoints with the fractional one: the anchor-free family's predictor. */
        ANCHOR_FREE_FAMILY,
        /** Both with the fractional pad: the anchor-based family's predictor. */
        ANCHOR_BASED_FAMILY
    }

    /** The mask memory for {@link MaskSize#INPUT} and {@link MaskSize#FRAME} unless set: this many planes. */
    public static final int DEFAULT_MASK_PLANES = 8;

    final OutputFormat format;
    final SuppressionSettings suppression;
    final FrameGeometry geometry;
    final PrototypeFormat prototypes;
    final MaskSize maskSize;
    final Pads pads;
    final long maskMemory;

    private DetectorOptions(OutputFormat format, SuppressionSettings suppression, FrameGeometry geometry,
            PrototypeFormat prototypes, MaskSize maskSize, Pads pads, long maskMemory) {
        this.format = format;
        this.suppression = suppression;
        this.geometry = geometry;
        this.prototypes = prototypes;
        this.maskSize = maskSize;
        this.pads = pads;
        this.maskMemory = maskMemory;
    }

    /**
     * Options for this tensor, suppressed by {@code SuppressionSettings.of(0.25, 0.45)}, with
     * detections in input pixels (no geometry) and no masks.
     *
     * @param format what the tensor is; its own {@link OutputFormat#ownAreaOverlap()} and
     *     {@link OutputFormat#classAgnostic()} are refused by {@link Detector#create}: set
     *     them on the {@link SuppressionSettings}
     * @return the options
     * @throws NullPointerException "format is null"
     */
    public static DetectorOptions of(OutputFormat format) {
        Objects.requireNonNull(format, "format is null");
        return new DetectorOptions(format, SuppressionSettings.of(0.25, 0.45), null, null, MaskSize.GRID,
                Pads.WHOLE_PIXEL, -1);
    }

    /**
     * How candidates are chosen and suppressed.
     *
     * @param settings the settings
     * @return these options with those settings
     * @throws NullPointerException "suppression is null"
     */
    public DetectorOptions suppression(SuppressionSettings settings) {
        Objects.requireNonNull(settings, "suppression is null");
        return new DetectorOptions(format, settings, geometry, prototypes, maskSize, pads, maskMemory);
    }

    /**
     * How the frame was fitted into the input: boxes and keypoints then come back in the
     * upright frame's pixels, in float32: x - pad, then divided by the gain (the pad and the
     * gain each rounded to float32 first), then clipped to [0, upright width], y likewise;
     * a keypoint's visibility as it stands. Mapped after suppression, which stays on the
     * input's pixels.
     *
     * @param frame the geometry, whose input size must be the format's
     * @return these options with that geometry
     * @throws NullPointerException "geometry is null"
     */
    public DetectorOptions geometry(FrameGeometry frame) {
        Objects.requireNonNull(frame, "geometry is null");
        return new DetectorOptions(format, suppression, frame, prototypes, maskSize, pads, maskMemory);
    }

    /**
     * Which pads the mapping of {@link #geometry} uses.
     *
     * @param choice the pads, {@link Pads#WHOLE_PIXEL} by default
     * @return these options with those pads
     * @throws NullPointerException "pads is null"
     */
    public DetectorOptions pads(Pads choice) {
        Objects.requireNonNull(choice, "pads is null");
        return new DetectorOptions(format, suppression, geometry, prototypes, maskSize, choice, maskMemory);
    }

    /**
     * The prototype tensor of a segmentation network, and the size its masks are given at.
     * Without it, a format's mask coefficients are read past and no masks are made.
     *
     * @param format the prototypes' format, as many as the output format's mask coefficients
     * @param size where masks are given; {@link MaskSize#FRAME} needs a {@link #geometry}
     * @return these options with masks
     * @throws NullPointerException "prototypes is null" or "mask size is null"
     */
    public DetectorOptions prototypes(PrototypeFormat format, MaskSize size) {
        Objects.requireNonNull(format, "prototypes is null");
        Objects.requireNonNull(size, "mask size is null");
        return new DetectorOptions(this.format, suppression, geometry, format, size, pads, maskMemory);
    }

    /**
     * The bytes the results keep masks in, one a pixel over each mask's box; a mask that no
     * longer fits is left out ({@link Detections#hasMask} false). By default, on the grid,
     * as many whole grids as the cap, up to {@link SuppressionSettings#DEFAULT_MAX_DETECTIONS},
     * so that every mask fits; at the input or frame size, {@link #DEFAULT_MASK_PLANES} whole
     * planes.
     *
     * @param bytes at least 1, at most 2^31 - 1 with the rest of the results
     * @return these options with that mask memory
     * @throws IllegalArgumentException "mask memory is 0; at least 1 expected"
     */
    public DetectorOptions maskMemory(long bytes) {
        Refusals.atLeast1("mask memory", bytes);
        return new DetectorOptions(format, suppression, geometry, prototypes, maskSize, pads, bytes);
    }

    /** @return the tensor's format */
    public OutputFormat format() {
        return format;
    }

    /** @return the suppression settings */
    public SuppressionSettings suppression() {
        return suppression;
    }

    /** @return the geometry, or null when detections stay in input pixels */
    public FrameGeometry geometry() {
        return geometry;
    }

    /** @return the prototypes' format, or null without masks */
    public PrototypeFormat prototypes() {
        return prototypes;
    }

    /** @return where masks are given */
    public MaskSize maskSize() {
        return maskSize;
    }

    /** @return which pads the mapping uses */
    public Pads pads() {
        return pads;
    }

    @Override
    public String toString() {
        return "DetectorOptions(" + format + ", " + suppression + ", " + geometry + ", " + prototypes + " at "
                + maskSize + ", " + pads + ")";
    }
}
