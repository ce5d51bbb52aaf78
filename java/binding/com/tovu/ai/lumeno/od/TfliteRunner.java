package com.tovu.ai.lumeno.od;

import java.nio.ByteBuffer;
import java.util.Objects;

/**
 * The Java binding of the native post-processing library: decodes a detection network's raw
 * output tensor, suppresses overlapping boxes and gives back the detections, highest score
 * first, as rows of six values {left, top, right, bottom, score, class}: the corners in input
 * pixels, the score, and the class index as a float. Loading the class loads
 * {@code libnative-lib-lumeno.so} through {@code System.loadLibrary("native-lib-lumeno")}.
 *
 * <p>A malformed argument is refused with a Java exception whose message names the numbers;
 * the buffer entry points refuse before they read or write anything.
 *
 * <p><b>Concurrency.</b> A runner holds no state, and the library keeps none between calls
 * and takes no lock: calls on any threads, through one runner or several, run at once and
 * give the bits they give one after another, as long as no tensor or detections buffer is in
 * two calls at once that one of them writes.
 * <ul>
 * <li>{@link #postprocess}, {@link #postprocessBuffer} and the geometry form of
 * {@link #postprocessInto(ByteBuffer, int, int, int, float, float, ByteBuffer)} write their
 * tensor: they scale the box values of accepted rows in place. Such a tensor serves one call
 * at a time.
 * <li>{@link #postprocessInto(ByteBuffer, OutputFormat, float, float, ByteBuffer)} and its
 * forms with {@link DetectionDetails} only read their tensor and prototypes: one tensor, or
 * one prototype buffer, read-only or not, may serve any number of these calls at once, while
 * no writing call has it. A {@link DetectionDetails} is written by the call it is given to: it
 * serves one call at a time.
 * <li>A detections buffer is written by the call it is given to: it serves one call at a time.
 * </ul>
 *
 * <p><b>The class shift of the original entry points.</b> {@link #postprocess},
 * {@link #postprocessBuffer} and the geometry form of {@code postprocessInto} keep classes apart
 * by moving each class's boxes by class x 7680 pixels on both axes for one suppression pass,
 * and back afterwards, in single precision. Boxes of different classes therefore never
 * suppress each other while every decoded corner, of every accepted box, lies within a range
 * 7679 pixels wide (0 to 7679, say); beyond that they can: at {@code inputSize} 7679, a class 0
 * box whose right and bottom edges decode to 7680 removes a lower-scored class 1 box whose
 * corners are at 0. A negative overlap threshold lets every kept box remove every later one,
 * of any class. Every shift is exact up to {@link #MAX_CLASSES}, but a corner held next to a
 * large shift comes back rounded to the spacing of floats at shift + corner, and suppression
 * compares the rounded corners:
 * <table>
 * <caption>Rounding of a corner of 0 to 640 by the class shift</caption>
 * <tr><th>class</th><th>shift</th><th>float spacing there</th></tr>
 * <tr><td>0</td><td>0</td><td>none: corners come back as decoded</td></tr>
 * <tr><td>1</td><td>7680</td><td>1/2048 to 1/1024 (100.3 comes back as 100.2998046875)</td></tr>
 * <tr><td>4</td><td>30720</td><td>1/512</td></tr>
 * <tr><td>79</td><td>606720</td><td>1/16</td></tr>
 * <tr><td>1092, the last below 2^23</td><td>8386560</td><td>1/2</td></tr>
 * <tr><td>2184, the largest</td><td>16773120</td><td>1: corners come back as whole pixels</td></tr>
 * </table>
 * Of two equal scores these entry points take the later row first (the score order is a stable
 * ascending sort read from its end), and a NaN score sorts below every number.
 *
 * <p><b>Native memory</b> follows the candidates, not the anchors: a call counts the accepted
 * anchors first, reserves exactly what they need, and keeps nothing between calls. The geometry
 * form of {@code postprocessInto} makes 1 native allocation for the candidates (none when no
 * anchor is accepted) and those of suppression, whose number does not grow with the
 * candidates.
 */
public final class TfliteRunner {
    /**
     * The largest {@code classes} that {@link #postprocessInto} accepts: every class shift,
     * class x 7680, stays below 2^24 (the native library holds the same bound).
     */
    public static final int MAX_CLASSES = 2185;

    /** Bytes of one detection row that {@link #postprocessInto} writes: six float32 values. */
    public static final int DETECTION_BYTES = 6 * Float.BYTES;

    /** Byte offset of the left edge, in input pixels, within a detection row. */
    public static final int LEFT_OFFSET = 0;
    /** Byte offset of the top edge, in input pixels, within a detection row. */
    public static final int TOP_OFFSET = 4;
    /** Byte offset of the right edge, in input pixels, within a detection row. */
    public static final int RIGHT_OFFSET = 8;
    /** Byte offset of the bottom edge, in input pixels, within a detection row. */
    public static final int BOTTOM_OFFSET = 12;
    /** Byte offset of the score within a detection row. */
    public static final int SCORE_OFFSET = 16;
    /** Byte offset of the class index, a float (cast it to int), within a detection row. */
    public static final int CLASS_OFFSET = 20;

    static {
        System.loadLibrary("native-lib-lumeno");
    }

    /** A runner; it holds nothing, so one may serve every thread. */
    public TfliteRunner() {}

    /**
     * Decodes a float[1][25200][10] tensor, suppresses overlapping boxes of the same class by
     * the own-area rule and returns the detections. The first four values of every accepted
     * row (centre x, centre y, width, height) are multiplied by {@code inputSize} in place, so
     * refill the tensor before calling again with it. Rows are read in order, so a fault found
     * at a row leaves the rows accepted before it scaled. The best class of a row is the first
     * one with the highest score; classes are kept apart by the class shift described above.
     *
     * @param tensor batch 0 holds 25200 rows of centre x, centre y, width, height (in units of
     *     the input size), objectness and the scores of classes 0 to 4; further batches, rows
     *     and values are not read
     * @param inputSize the network's input size in pixels, by which the boxes are scaled
     * @param confThreshold a row is accepted when its objectness and its score (objectness x
     *     best class score) both reach it
     * @param overlapThreshold a box is dropped when its intersection with a kept box of its
     *     class, over its own area with extents counted inclusively, is greater than this
     * @return one {left, top, right, bottom, score, class} row per detection, highest score
     *     first; an empty array when there is none
     * @throws NullPointerException "tensor is null"
     * @throws IllegalArgumentException "tensor has no batch", "tensor batch 0 is null",
     *     "tensor batch has 100 rows; 25200 expected", "tensor row 17 is null" or "tensor row
     *     17 has 6 values; 10 expected", the numbers those of the tensor
     * @throws OutOfMemoryError "native memory ran out while post-processing"; when the JVM
     *     cannot hand out a row's values or create the result, its own error, or "the values of
     *     tensor row 17 could not be read" if it raised none
     */
    public native float[][] postprocess(
            float[][][] tensor, int inputSize, float confThreshold, float overlapThreshold);

    /**
     * {@link #postprocess} for a tensor that a runtime wrote into a direct buffer, with the same
     * results to the bit and no JNI call per row. The box values of accepted rows are scaled in
     * the buffer.
     *
     * @param tensor a direct, writable buffer of 25200 x 10 float32 values in
     *     {@code ByteOrder.nativeOrder()}, row after row from its first byte at any alignment;
     *     its position and limit do not count and stay as they are, and bytes past the first
     *     1008000 are not touched. A new direct buffer is big-endian until told otherwise, and
     *     values in the wrong order give wrong detections, not an error
     * @param inputSize as {@link #postprocess}
     * @param confThreshold as {@link #postprocess}
     * @param overlapThreshold as {@link #postprocess}
     * @return as {@link #postprocess}
     * @throws NullPointerException "tensor is null"
     * @throws IllegalArgumentException "tensor buffer is not direct", "tensor buffer has 1000
     *     bytes; 25200 rows of 10 values need 1008000" (the first number the buffer's
     *     capacity) or "tensor buffer is read-only"; nothing is read or written before
     * @throws OutOfMemoryError "native memory ran out while post-processing", or the JVM's own
     *     error when it cannot create the result
     */
    public native float[][] postprocessBuffer(
            ByteBuffer tensor, int inputSize, float confThreshold, float overlapThreshold);

    /**
     * {@link #postprocessBuffer} for any count of anchors and classes, anchor after anchor, that
     * writes the detections into a buffer instead of creating any Java object. Decoding and
     * suppression are those of {@link #postprocess} with 5 classes replaced by {@code classes}.
     * The box values of accepted anchors are scaled in the tensor, even when not every
     * detection fits.
     *
     * @param tensor a direct, writable buffer of {@code anchors} rows of 5 + {@code classes}
     *     float32 values (centre x, centre y, width, height, objectness, the class scores) in
     *     {@code ByteOrder.nativeOrder()} from its first byte at any alignment
     * @param anchors the number of anchors, one row each: at least 1
     * @param classes the number of class scores a row holds: 1 to {@link #MAX_CLASSES}
     * @param inputSize as {@link #postprocess}
     * @param confThreshold as {@link #postprocess}
     * @param overlapThreshold as {@link #postprocess}
     * @param detections a direct, writable buffer that receives min(N, capacity /
     *     {@link #DETECTION_BYTES}) rows of six float32 values in {@code
     *     ByteOrder.nativeOrder()}, highest score first, from its first byte at any alignment
     *     (see {@link #SCORE_OFFSET} and the other offsets); bytes after them are not touched
     * @return N, the number of detections, which can exceed the rows written: a buffer of K
     *     rows gets the top K, and one of {@code anchors} rows never runs short
     * @throws NullPointerException "tensor is null" or "detections is null"
     * @throws IllegalArgumentException in this order, with the numbers of the call: "anchors is
     *     0; at least 1 expected", "classes is 2186; 1 to 2185 expected",
     *     "tensor buffer is not direct", "tensor buffer has 1008000 bytes; 25200 rows of 85
     *     values need 8568000", "tensor buffer is read-only", "detections buffer is not direct",
     *     "detections buffer is read-only"; on a 32-bit platform also "N rows of V values exceed
     *     4294967295 bytes"; nothing is read or written before
     * @throws OutOfMemoryError "native memory ran out while post-processing"; nothing has been
     *     written to {@code detections} then, though the tensor may be scaled
     */
    public native int postprocessInto(ByteBuffer tensor, int anchors, int classes, int inputSize,
            float confThreshold, float overlapThreshold, ByteBuffer detections);

    /**
     * Decodes any tensor that {@code format} describes (rows or columns, with or without
     * objectness, float32, uint8 or int8, boxes in units of the input or in pixels), suppresses
     * overlapping boxes by IoU or the own-area rule, by class or class-agnostic, as the format
     * says, and writes the detections into a buffer. The tensor is only read, so a read-only
     * buffer is accepted and one tensor may serve concurrent calls. Creates no Java object.
     *
     * <p>Every value is first converted to a float, a quantized one as {@code (float) (q -
     * zeroPoint) * scale}. The best class of an anchor is the first with the highest score, so
     * ties go to the lower class and a NaN score of a later class never wins; a NaN score is
     * never accepted. The boxes of each class are suppressed among themselves (all together when
     * class-agnostic) on their decoded corners, which come back exactly as decoded; of two equal
     * scores, +0 and -0 alike, the earlier anchor is taken first. That is
     * {@code torchvision.ops.nms} run class by class. The detections come highest score first,
     * equal scores by anchor. For {@code OutputFormat.rows(25200, 5).ownAreaOverlap()} at 640 x
     * 640 they are those of {@link #postprocess} on the same values but for its class shift,
     * which rounds its corners of classes above 0 by at most 1/256 pixel and takes the later of
     * two equal scores first.
     *
     * @param tensor a direct buffer of at least {@code format.tensorBytes()} bytes laid out as
     *     {@code format} says, float32 values in {@code ByteOrder.nativeOrder()}, from its first
     *     byte at any alignment; its position and limit do not count
     * @param format the tensor's layout, element type, box units and suppression
     * @param confThreshold an anchor is accepted when its objectness reaches it and its score
     *     is not below it (its objectness x best class score), or without objectness when its
     *     best class score reaches it
     * @param overlapThreshold a box is dropped when its overlap with a kept box, as the format's
     *     rule measures it, is greater than this
     * @param detections as {@link #postprocessInto(ByteBuffer, int, int, int, float, float,
     *     ByteBuffer)}
     * @return N, the number of detections, which can exceed the rows written
     * @throws NullPointerException "format is null", "tensor is null" or "detections is null",
     *     in this order
     * @throws IllegalArgumentException in this order: "tensor buffer is not direct", "tensor
     *     buffer has 1000 bytes; 8400 anchors of 84 float32 values need 2822400" (uint8 values
     *     or int8 values for a quantized format), "detections buffer is not direct",
     *     "detections buffer is read-only"; nothing is read or written before
     * @throws OutOfMemoryError "native memory ran out while post-processing"; nothing has been
     *     written to {@code detections} then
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
     * into {@code details}, for the first min(N, rows written, {@code details.capacity()})
     * detections: x and y scaled as the box is (times the input width or height, unless the
     * boxes are in pixels), a visibility as it stands. Creates no Java object.
     *
     * @param tensor as {@link #postprocessInto(ByteBuffer, OutputFormat, float, float,
     *     ByteBuffer)}
     * @param format the tensor's layout, element type, box units, extra values and suppression
     * @param confThreshold as {@link #postprocessInto(ByteBuffer, OutputFormat, float, float,
     *     ByteBuffer)}
     * @param overlapThreshold as {@link #postprocessInto(ByteBuffer, OutputFormat, float, float,
     *     ByteBuffer)}
     * @param detections as {@link #postprocessInto(ByteBuffer, int, int, int, float, float,
     *     ByteBuffer)}
     * @param details created for this format without prototypes; one call at a time writes it
     * @return N, the number of detections, which can exceed the rows and details written
     * @throws NullPointerException "format is null" or "details is null", then as the
     *     overload without details
     * @throws IllegalArgumentException "the details hold masks; pass the prototype tensor too",
     *     "the details hold 0 keypoints of 0 values; the format has 17 of 3", then as the
     *     overload without details; nothing is read or written before
     * @throws OutOfMemoryError "native memory ran out while post-processing"; nothing has been
     *     written then
     */
    public int postprocessInto(ByteBuffer tensor, OutputFormat format, float confThreshold,
            float overlapThreshold, ByteBuffer detections, DetectionDetails details) {
        checkDetails(format, details);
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
     * at the prototypes' resolution, cell (row, column) is inside (1) when the sum over k of
     * coefficient k times prototype k at that cell, each product and sum in single precision
     * in that order, is above 0 (a sigmoid above 0.5) and the cell lies within the box scaled
     * to that resolution: {@code x1 * (width / inputWidth) <= column < x2 * (width /
     * inputWidth)}, and likewise for rows with the heights. Every other cell is 0. The
     * prototypes are only read, so a read-only buffer is accepted.
     *
     * @param tensor as {@link #postprocessInto(ByteBuffer, OutputFormat, float, float,
     *     ByteBuffer)}
     * @param prototypes a direct buffer of at least {@code details.prototypes().tensorBytes()}
     *     bytes laid out as that format says, from its first byte at any alignment
     * @param format the tensor's format, with as many mask coefficients as there are prototypes
     * @param confThreshold as {@link #postprocessInto(ByteBuffer, OutputFormat, float, float,
     *     ByteBuffer)}
     * @param overlapThreshold as {@link #postprocessInto(ByteBuffer, OutputFormat, float, float,
     *     ByteBuffer)}
     * @param detections as {@link #postprocessInto(ByteBuffer, int, int, int, float, float,
     *     ByteBuffer)}
     * @param details created for this format with the prototypes' format; one call at a time
     *     writes it
     * @return N, the number of detections, which can exceed the rows and details written
     * @throws NullPointerException "format is null" or "details is null", then as the
     *     overload without details, then "prototypes is null"
     * @throws IllegalArgumentException "the details hold no masks; create them with a
     *     PrototypeFormat", "the details hold 0 keypoints of 0 values; the format has 17 of
     *     3", "the format has 32 mask coefficients; the prototypes are 16", then as the
     *     overload without details, with "prototypes buffer is not direct" and "prototypes
     *     buffer has 1000 bytes; 32 prototypes of 160 x 160 float32 values need 3276800"
     *     after the tensor's; nothing is read or written before
     * @throws OutOfMemoryError "native memory ran out while post-processing"; nothing has been
     *     written then
     */
    public int postprocessInto(ByteBuffer tensor, ByteBuffer prototypes, OutputFormat format,
            float confThreshold, float overlapThreshold, ByteBuffer detections, DetectionDetails details) {
        checkDetails(format, details);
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

    private static void checkDetails(OutputFormat format, DetectionDetails details) {
        Objects.requireNonNull(format, "format is null");
        Objects.requireNonNull(details, "details is null");
        if (!details.holdKeypointsOf(format)) {
            throw new IllegalArgumentException("the details hold " + details.keypointShape() + "; the format has "
                    + format.keypoints + " of " + format.keypointValues);
        }
    }

    private native int postprocessFormatted(ByteBuffer tensor, int anchors, int classes,
            int options, float scale, int zeroPoint, int inputWidth, int inputHeight,
            int keypointCount, int keypointValues, int maskCoefficients, ByteBuffer prototypes,
            int prototypeCount, int prototypeHeight, int prototypeWidth, int prototypeOptions,
            float prototypeScale, int prototypeZeroPoint, float confThreshold, float overlapThreshold,
            ByteBuffer detections, ByteBuffer anchorIndices, ByteBuffer keypointRows, ByteBuffer masks);
}
