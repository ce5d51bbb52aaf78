package com.tovu.ai.lumeno.od;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * What {@link TfliteRunner#postprocessInto(ByteBuffer, OutputFormat, float, float, ByteBuffer,
 * DetectionDetails)} writes beside the detection rows, for the first {@link #capacity()}
 * detections: each one's anchor index, so that any other value of that anchor can be read,
 * its keypoints when the format has them, and its mask when a prototype format is given.
 * Create it once, with the capacity you need, and pass it to every call: its buffers are
 * direct, in {@code ByteOrder.nativeOrder()}, and reused, so no Java object is created a call.
 * One call at a time may write into it. A call writes the details of the first min(N, rows
 * written, capacity) detections, N the count it returns, at the positions of their rows; the
 * rest of the buffers stay as they were.
 *
 * <!-- given: TfliteRunner runner, OutputFormat format, ByteBuffer tensor, ByteBuffer prototypes,
 *      ByteBuffer detections, int row, int column -->
 * <pre>{@code
 * DetectionDetails details = DetectionDetails.of(100, format, PrototypeFormat.channelsFirst(32, 160, 160));
 * int count = runner.postprocessInto(tensor, prototypes, format, 0.25f, 0.45f, detections, details);
 * int anchor = details.anchor(0);
 * boolean inside = details.maskCell(0, row, column);
 * }</pre>
 */
public final class DetectionDetails {
    private final int capacity;
    private final int keypointCount;
    private final int keypointValues;
    private final int keypointFloats;
    private final PrototypeFormat prototypes;
    private final ByteBuffer anchors;
    private final ByteBuffer keypoints;
    private final ByteBuffer masks;

    private DetectionDetails(int capacity, OutputFormat format, PrototypeFormat prototypes) {
        Refusals.atLeast1("capacity", capacity);
        this.capacity = capacity;
        this.keypointCount = format.keypoints;
        this.keypointValues = format.keypointValues;
        this.keypointFloats = format.keypoints * format.keypointValues;
        this.prototypes = prototypes;
        this.anchors = direct(capacity, Integer.BYTES, "anchor indices");
        this.keypoints = direct(capacity, (long) keypointFloats * Float.BYTES, "keypoints");
        this.masks = direct(capacity, prototypes == null ? 0 : prototypes.maskBytes(), "masks");
    }

    /**
     * Anchor indices, and keypoints when the format has them.
     *
     * @param capacity detections whose details are kept, at least 1
     * @param format the format of the tensors the calls read
     * @return the details, with buffers for {@code capacity} detections
     * @throws NullPointerException if {@code format} is null
     * @throws IllegalArgumentException if {@code capacity} is below 1 or a buffer would exceed
     *     2^31 - 1 bytes
     */
    public static DetectionDetails of(int capacity, OutputFormat format) {
        return new DetectionDetails(capacity, requireFormat(format), null);
    }

    /**
     * Anchor indices, keypoints when the format has them, and masks of the prototypes'
     * height and width.
     *
     * @param capacity detections whose details are kept, at least 1
     * @param format the format of the tensors the calls read; it must have mask coefficients,
     *     as many as there are prototypes
     * @param prototypes the format of the prototype tensors the calls read
     * @return the details, with buffers for {@code capacity} detections
     * @throws NullPointerException if {@code format} or {@code prototypes} is null
     * @throws IllegalArgumentException if {@code capacity} is below 1, the format's mask
     *     coefficients are not as many as the prototypes, or a buffer would exceed 2^31 - 1 bytes
     */
    public static DetectionDetails of(int capacity, OutputFormat format, PrototypeFormat prototypes) {
        requireFormat(format);
        if (prototypes == null) {
            throw new NullPointerException("prototypes is null");
        }
        if (format.maskCoefficients != prototypes.count) {
            throw new IllegalArgumentException("the format has " + format.maskCoefficients
                    + " mask coefficients; the prototypes are " + prototypes.count);
        }
        return new DetectionDetails(capacity, format, prototypes);
    }

    private static OutputFormat requireFormat(OutputFormat format) {
        if (format == null) {
            throw new NullPointerException("format is null");
        }
        return format;
    }

    private static ByteBuffer direct(int capacity, long bytesEach, String what) {
        long bytes = capacity * bytesEach;
        if (bytes > Integer.MAX_VALUE) {
            throw new IllegalArgumentException(String.format("%s of %d detections take %d bytes; a ByteBuffer "
                    + "holds at most %d", what, capacity, bytes, Integer.MAX_VALUE));
        }
        return ByteBuffer.allocateDirect((int) bytes).order(ByteOrder.nativeOrder());
    }

    /** Whether these details were made for the keypoints of {@code format}. */
    boolean holdKeypointsOf(OutputFormat format) {
        return keypointCount == format.keypoints && keypointValues == format.keypointValues;
    }

    /** What the keypoints are, for the runner's refusal. */
    String keypointShape() {
        return keypointCount + " keypoints of " + keypointValues + " values";
    }

    /** @return detections whose details the buffers hold */
    public int capacity() {
        return capacity;
    }

    /** @return the prototype format the masks follow, or null without masks */
    public PrototypeFormat prototypes() {
        return prototypes;
    }

    /**
     * @param detection a detection's position in the rows, 0 to {@code min(count, capacity) - 1}
     * @return the index of the anchor it came from
     * @throws IndexOutOfBoundsException if {@code detection} is outside the capacity
     */
    public int anchor(int detection) {
        return anchors.getInt(detection * Integer.BYTES);
    }

    /**
     * @param detection a detection's position in the rows, 0 to {@code min(count, capacity) - 1}
     * @param keypoint the keypoint, 0 to the format's keypoint count - 1
     * @param value 0 for x, 1 for y (input pixels), 2 for the visibility score
     * @return that value
     * @throws IndexOutOfBoundsException if any is outside the buffer
     */
    public float keypoint(int detection, int keypoint, int value) {
        return keypoints.getFloat((detection * keypointFloats + keypoint * keypointValues + value) * Float.BYTES);
    }

    /**
     * @param detection a detection's position in the rows, 0 to {@code min(count, capacity) - 1}
     * @param row the mask row, 0 to the prototypes' height - 1
     * @param column the mask column, 0 to the prototypes' width - 1
     * @return whether the cell is inside the detection's mask
     * @throws IndexOutOfBoundsException if any is outside the buffer
     */
    public boolean maskCell(int detection, int row, int column) {
        return masks.get((detection * prototypes.height + row) * prototypes.width + column) != 0;
    }

    /** @return the anchor indices, one int32 a detection */
    public ByteBuffer anchors() {
        return anchors;
    }

    /** @return the keypoints, keypoint count x values each float32 a detection; empty without keypoints */
    public ByteBuffer keypoints() {
        return keypoints;
    }

    /** @return the masks, height x width bytes a detection (1 inside, 0 outside), row after row; empty without */
    public ByteBuffer masks() {
        return masks;
    }
}
