package com.tovu.ai.lumeno.od;

import java.nio.ByteBuffer;
import java.util.Objects;

/** The Java binding of the native post-processing library. */
public final class TfliteRunner {
    /**
     * The largest {@code classes} that {@link #postprocessInto} accepts: every class shift,
     * class x 7680, stays below 2^24 (the native library holds the same bound).
     */
    public static final int MAX_CLASSES = 2185;

    /** Bytes of one detection row that {@link #postprocessInto} writes: six float32 values. */
    public static final int DETECTION_BYTES = 6 * Float.BYTES;

    static {
        System.loadLibrary("native-lib-lumeno");
    }

    /**
     * Decodes a raw detector output, suppresses overlapping boxes and returns one
     * {left, top, right, bottom, score, class} row per detection, highest score first.
     * Box values of accepted tensor rows are scaled by the input size in place.
     */
    public native float[][] postprocess(
            float[][][] tensor, int inputSize, float confThreshold, float overlapThreshold);

    /**
     * The same as {@link #postprocess} for a tensor held in a direct buffer: 25200 x 10
     * float32 values in {@code ByteOrder.nativeOrder()}, row after row, from the buffer's
     * first byte whatever its position and limit. Box values of accepted rows are scaled in
     * the buffer. A heap, read-only or too small buffer is refused before anything is written.
     */
    public native float[][] postprocessBuffer(
            ByteBuffer tensor, int inputSize, float confThreshold, float overlapThreshold);

    /**
     * The same as {@link #postprocessBuffer} for {@code rows} rows of 5 + {@code classes}
     * values (1 to {@link #MAX_CLASSES} classes), without creating any Java object: the
     * detections, highest score first, go into {@code detections} as rows of six float32
     * values {left, top, right, bottom, score, class} in {@code ByteOrder.nativeOrder()}
     * from its first byte, as many as fit ({@code capacity / 24}). Both buffers must be
     * direct and writable; any alignment is accepted. Returns the number of detections,
     * which can exceed the rows written; box values of accepted tensor rows are scaled in
     * place even then. Bad arguments are refused before anything is read or written.
     */
    public native int postprocessInto(ByteBuffer tensor, int rows, int classes, int inputSize,
            float confThreshold, float overlapThreshold, ByteBuffer detections);

    /**
     * {@link #postprocessInto(ByteBuffer, int, int, int, float, float, ByteBuffer)} for any
     * tensor a {@link OutputFormat} describes: rows or columns, with or without objectness,
     * float32 in {@code ByteOrder.nativeOrder()}, uint8 or int8, boxes in units of the input
     * or in pixels, suppressed by the library's own rule or by intersection over union, by
     * class or across classes. The tensor is only read, so a read-only buffer is accepted.
     * Writes min(N, capacity / 24) detection rows and returns N; creates no Java object.
     *
     * @throws NullPointerException if a buffer or the format is null
     * @throws IllegalArgumentException if a buffer is not direct, the tensor holds fewer than
     *     {@code format.tensorBytes()} bytes, or {@code detections} is read-only; nothing is
     *     read before
     * @throws OutOfMemoryError if native memory runs out
     */
    public int postprocessInto(ByteBuffer tensor, OutputFormat format, float confThreshold,
            float overlapThreshold, ByteBuffer detections) {
        Objects.requireNonNull(format, "format is null");
        return postprocessFormatted(tensor, format.anchors, format.classes, format.options,
                format.scale, format.zeroPoint, format.inputWidth, format.inputHeight,
                format.keypoints, format.keypointValues, format.maskCoefficients, null, 0, 0, 0, 0, 1.0f, 0,
                confThreshold, overlapThreshold, detections, null, null, null);
    }

    /**
     * {@link #postprocessInto(ByteBuffer, OutputFormat, float, float, ByteBuffer)}, which
     * also writes each detection's anchor index, and its keypoints when the format has them,
     * into {@code details} for the first min(N, rows written, {@code details.capacity()})
     * detections. Creates no Java object.
     *
     * @throws NullPointerException if a buffer, the format or the details is null
     * @throws IllegalArgumentException as the overload without details, or if the details
     *     hold masks (they need {@link #postprocessInto(ByteBuffer, ByteBuffer, OutputFormat,
     *     float, float, ByteBuffer, DetectionDetails)}); nothing is read before
     * @throws OutOfMemoryError if native memory runs out
     */
    public int postprocessInto(ByteBuffer tensor, OutputFormat format, float confThreshold,
            float overlapThreshold, ByteBuffer detections, DetectionDetails details) {
        Objects.requireNonNull(format, "format is null");
        Objects.requireNonNull(details, "details is null");
        if (details.prototypes() != null) {
            throw new IllegalArgumentException("the details hold masks; pass the prototype tensor too");
        }
        return postprocessFormatted(tensor, format.anchors, format.classes, format.options,
                format.scale, format.zeroPoint, format.inputWidth, format.inputHeight,
                format.keypoints, format.keypointValues, format.maskCoefficients, null, 0, 0, 0, 0, 1.0f, 0,
                confThreshold, overlapThreshold, detections, details.anchors(), details.keypoints(), null);
    }

    /**
     * {@link #postprocessInto(ByteBuffer, OutputFormat, float, float, ByteBuffer,
     * DetectionDetails)} for a segmentation network, which also writes each detection's mask:
     * at the prototypes' resolution, a cell is inside (1) when the sum over k of coefficient k
     * times prototype k at that cell is above 0 and the cell's column and row lie within the
     * box scaled to that resolution ({@code x1 * width / inputWidth <= column < x2 * width /
     * inputWidth}, and likewise for rows); every other cell is 0. The prototypes are only
     * read, so a read-only buffer is accepted.
     *
     * @throws NullPointerException if a buffer, the format or the details is null
     * @throws IllegalArgumentException as the overload without prototypes, or if the details
     *     hold no masks, or the prototype buffer is not direct or holds fewer bytes than the
     *     details' prototype format needs; nothing is read before
     * @throws OutOfMemoryError if native memory runs out
     */
    public int postprocessInto(ByteBuffer tensor, ByteBuffer prototypes, OutputFormat format,
            float confThreshold, float overlapThreshold, ByteBuffer detections, DetectionDetails details) {
        Objects.requireNonNull(format, "format is null");
        Objects.requireNonNull(details, "details is null");
        PrototypeFormat masks = details.prototypes();
        if (masks == null) {
            throw new IllegalArgumentException("the details hold no masks; create them with a PrototypeFormat");
        }
        return postprocessFormatted(tensor, format.anchors, format.classes, format.options,
                format.scale, format.zeroPoint, format.inputWidth, format.inputHeight,
                format.keypoints, format.keypointValues, format.maskCoefficients, prototypes, masks.count,
                masks.height, masks.width, masks.options, masks.scale, masks.zeroPoint,
                confThreshold, overlapThreshold, detections, details.anchors(), details.keypoints(),
                details.masks());
    }

    private native int postprocessFormatted(ByteBuffer tensor, int anchors, int classes,
            int options, float scale, int zeroPoint, int inputWidth, int inputHeight,
            int keypointCount, int keypointValues, int maskCoefficients, ByteBuffer prototypes,
            int prototypeCount, int prototypeHeight, int prototypeWidth, int prototypeOptions,
            float prototypeScale, int prototypeZeroPoint, float confThreshold, float overlapThreshold,
            ByteBuffer detections, ByteBuffer anchorIndices, ByteBuffer keypointRows, ByteBuffer masks);
}
