package com.tovu.ai.lumeno.od;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.IntBuffer;
import java.util.Objects;

/**
 * A detection network's post-processing, set up once and run for every frame: decodes the
 * output tensor, suppresses, keeps at most the cap, maps boxes and keypoints into the frame
 * and works out the masks, writing everything into a reusable {@link Detections}.
 *
 * <pre>{@code
 * Detector detector = Detector.create(DetectorOptions.of(OutputFormat.columns(8400, 80).withoutObjectness())
 *         .suppression(SuppressionSettings.of(0.25, 0.45))
 *         .geometry(FrameGeometry.letterbox(1920, 1080, 640, 640)));
 * Detections results = detector.newResults();
 * // for every frame:
 * int count = detector.detect(tensor, results);
 * for (int i = 0; i < count; ++i) {
 *     draw(results.left(i), results.top(i), results.right(i), results.bottom(i), results.classIndex(i));
 * }
 * }</pre>
 *
 * <p>{@link #detect} creates no Java object. A detector holds only its set-up: calls on any
 * threads may share it, each with its own {@link Detections}; a tensor or a prototype buffer,
 * which are only read, may serve any number of calls at once.
 *
 * <p>{@link TfliteRunner#postprocessInto(ByteBuffer, OutputFormat, float, float, ByteBuffer)}
 * keeps taking an {@link OutputFormat} with its own suppression bits; a detector takes the
 * suppression from its {@link SuppressionSettings} alone and refuses a format that sets them,
 * so that no setting is silently dropped.
 */
public final class Detector {
    static {
        System.loadLibrary("native-lib-lumeno");
    }

    // Words of the set-up record the native library reads; it holds the same positions.
    static final int RECORD_WORDS = 52;
    static final int FORMAT_WORD = 1;
    static final int SUPPRESSION_WORD = 11;
    static final int PADS_WORD = 18;
    static final int GEOMETRY_GIVEN_WORD = 19;
    static final int GEOMETRY_WORD = 20;
    static final int PROTOTYPES_WORD = 38;
    static final int MASK_SIZE_WORD = 44;
    static final int LAYOUT_WORD = 45;

    private final DetectorOptions options;
    private final ByteBuffer record;
    private final Detections.Layout layout;

    private Detector(DetectorOptions options, Detections.Layout layout) {
        this.options = options;
        this.layout = layout;
        this.record = ByteBuffer.allocateDirect(RECORD_WORDS * Integer.BYTES).order(ByteOrder.nativeOrder());
        writeRecord(record.asIntBuffer());
    }

    /**
     * A detector set up with these options, checked together.
     *
     * @param options the options
     * @return the detector
     * @throws NullPointerException "options is null"
     * @throws IllegalArgumentException "the format sets classAgnostic(); set it on the
     *     SuppressionSettings", "the geometry's input is 320 x 320; the format's is 640 x 640",
     *     "the format has 32 mask coefficients; the prototypes are 16", "prototypes are given; the format has no
     *     mask coefficients", "masks at the frame size need a geometry", or "the results take
     *     3000000000 bytes; a ByteBuffer holds at most 2147483647", the numbers those of the
     *     options
     */
    public static Detector create(DetectorOptions options) {
        Objects.requireNonNull(options, "options is null");
        OutputFormat format = options.format;
        int suppressionBits = format.options & (OutputFormat.OWN_AREA | OutputFormat.CLASS_AGNOSTIC);
        if (suppressionBits != 0) {
            throw new IllegalArgumentException("the format sets "
                    + ((suppressionBits & OutputFormat.OWN_AREA) != 0 ? "ownAreaOverlap()" : "classAgnostic()")
                    + "; set it on the SuppressionSettings");
        }
        FrameGeometry geometry = options.geometry;
        if (geometry != null && (geometry.inputWidth() != format.inputWidth
                || geometry.inputHeight() != format.inputHeight)) {
            throw new IllegalArgumentException(String.format("the geometry's input is %d x %d; the format's is %d x %d",
                    geometry.inputWidth(), geometry.inputHeight(), format.inputWidth, format.inputHeight));
        }
        checkPrototypes(options);
        return new Detector(options, Detections.Layout.of(options));
    }

    private static void checkPrototypes(DetectorOptions options) {
        int coefficients = options.format.maskCoefficients;
        PrototypeFormat prototypes = options.prototypes;
        if (prototypes == null) {
            return;
        }
        if (coefficients == 0) {
            throw new IllegalArgumentException("prototypes are given; the format has no mask coefficients");
        }
        if (prototypes.count != coefficients) {
            throw new IllegalArgumentException(
                    "the format has " + coefficients + " mask coefficients; the prototypes are " + prototypes.count);
        }
        if (options.maskSize == DetectorOptions.MaskSize.FRAME && options.geometry == null) {
            throw new IllegalArgumentException("masks at the frame size need a geometry");
        }
    }

    /**
     * Results for this detector, sized by its cap, keypoints and mask memory: create them once
     * (each thread its own) and pass them to every {@link #detect} call.
     *
     * @return new results, holding no detection yet
     */
    public Detections newResults() {
        return new Detections(layout);
    }

    /**
     * The detections of one output tensor, written into {@code results}; creates no Java
     * object. Suppression runs on input pixels; boxes and keypoints are then mapped into the
     * frame as {@link DetectorOptions#geometry} says.
     *
     * @param tensor a direct buffer of at least {@code format.tensorBytes()} bytes laid out as
     *     the format says, float32 values in {@code ByteOrder.nativeOrder()}, from its first
     *     byte at any alignment; only read, so a read-only buffer is accepted
     * @param results results of {@link #newResults()}; one call at a time writes them
     * @return the number of detections, at most the cap: {@code results.count()}
     * @throws NullPointerException "tensor is null" or "results is null"
     * @throws IllegalArgumentException "the results belong to another detector", "this
     *     detector has masks; pass the prototype tensor too", "tensor buffer is not direct",
     *     "tensor buffer has 1000 bytes; 8400 anchors of 84 float32 values need 2822400";
     *     nothing is read or written before
     * @throws OutOfMemoryError "native memory ran out while post-processing"
     */
    public int detect(ByteBuffer tensor, Detections results) {
        if (options.prototypes != null) {
            throw new IllegalArgumentException("this detector has masks; pass the prototype tensor too");
        }
        return run(tensor, null, results);
    }

    /**
     * {@link #detect(ByteBuffer, Detections)} for a segmentation network, which also works out
     * each detection's mask at the size of {@link DetectorOptions#prototypes}.
     *
     * @param tensor as {@link #detect(ByteBuffer, Detections)}
     * @param prototypes a direct buffer of at least the prototype format's
     *     {@code tensorBytes()}, from its first byte at any alignment; only read
     * @param results as {@link #detect(ByteBuffer, Detections)}
     * @return as {@link #detect(ByteBuffer, Detections)}
     * @throws NullPointerException "tensor is null", "prototypes is null" or "results is null"
     * @throws IllegalArgumentException "this detector has no masks", "prototypes buffer has
     *     1000 bytes; 32 prototypes of 160 x 160 float32 values need 3276800", then as
     *     {@link #detect(ByteBuffer, Detections)}
     * @throws OutOfMemoryError "native memory ran out while post-processing"
     */
    public int detect(ByteBuffer tensor, ByteBuffer prototypes, Detections results) {
        if (options.prototypes == null) {
            throw new IllegalArgumentException("this detector has no masks");
        }
        Objects.requireNonNull(prototypes, "prototypes is null");
        return run(tensor, prototypes, results);
    }

    private int run(ByteBuffer tensor, ByteBuffer prototypes, Detections results) {
        Objects.requireNonNull(tensor, "tensor is null");
        Objects.requireNonNull(results, "results is null");
        if (results.layout != layout) {
            throw new IllegalArgumentException("the results belong to another detector");
        }
        int count = detectInto(record, tensor, prototypes, results.memory);
        results.count = count;
        return count;
    }

    /**
     * Blends the masks of {@code results} into a picture of the mask plane (the frame with
     * {@link DetectorOptions.MaskSize#FRAME}), the lowest score first so that the best lies on
     * top: each inside pixel's red, green and blue become {@code (c * a + p * (255 - a) + 127)
     * / 255} in integers, c being the class colour, a its alpha and p the pixel's; alpha is
     * left as it is. The picture is ARGB_8888 as {@code Bitmap.copyPixelsFromBuffer} takes it:
     * bytes R, G, B, A a pixel, row after row. Creates no Java object.
     *
     * @param results the results of this detector's last call
     * @param colours 0xAARRGGBB colours, class c drawn in {@code colours[c % colours.length]}
     * @param picture a direct, writable buffer of at least plane width x height x 4 bytes
     * @throws NullPointerException "results is null", "colours is null" or "picture is null"
     * @throws IllegalArgumentException "this detector has no masks", "the results belong to
     *     another detector", "colours has no colour; at least 1 expected", "picture buffer is
     *     not direct", "picture buffer has 1000 bytes; 1920 x 1080 ARGB_8888 pixels need
     *     8294400"; nothing is written before
     */
    public void overlayMasks(Detections results, int[] colours, ByteBuffer picture) {
        Objects.requireNonNull(results, "results is null");
        if (results.layout != layout) {
            throw new IllegalArgumentException("the results belong to another detector");
        }
        overlayInto(record, results.memory, results.count, colours, picture);
    }

    /** @return the options this detector was set up with */
    public DetectorOptions options() {
        return options;
    }

    private void writeRecord(IntBuffer words) {
        OutputFormat format = options.format;
        words.put(RECORD_WORDS);
        words.put(format.anchors).put(format.classes).put(format.options)
                .put(Float.floatToRawIntBits(format.scale)).put(format.zeroPoint)
                .put(format.inputWidth).put(format.inputHeight)
                .put(format.keypoints).put(format.keypointValues).put(format.maskCoefficients);
        options.suppression.writeTo(words);
        words.put(options.pads.ordinal()).put(options.geometry != null ? 1 : 0);
        if (options.geometry != null) {
            options.geometry.writeTo(words);
        } else {
            words.position(words.position() + FrameGeometry.WORDS);
        }
        PrototypeFormat prototypes = options.prototypes;
        if (prototypes != null) {
            words.put(prototypes.count).put(prototypes.height).put(prototypes.width).put(prototypes.options)
                    .put(Float.floatToRawIntBits(prototypes.scale)).put(prototypes.zeroPoint);
        } else {
            words.put(0).put(0).put(0).put(0).put(Float.floatToRawIntBits(1.0f)).put(0);
        }
        words.put(options.maskSize.ordinal());
        layout.writeTo(words);
    }

    /** The set-up record, for the tests that hold the native checks of it. */
    ByteBuffer record() {
        return record;
    }

    static native int detectInto(ByteBuffer record, ByteBuffer tensor, ByteBuffer prototypes, ByteBuffer results);

    static native void overlayInto(ByteBuffer record, ByteBuffer results, int count, int[] colours,
            ByteBuffer picture);
}
