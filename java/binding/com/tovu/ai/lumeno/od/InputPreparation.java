package com.tovu.ai.lumeno.od;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.IntBuffer;
import java.util.Objects;

/**
 * The network's input from a camera frame or a bitmap, exactly as the detector families'
 * Python pipelines prepare a photo: the frame is turned upright and cropped as its
 * {@link FrameGeometry} says, resized with OpenCV's 8-bit bilinear
 * {@code cv2.resize(..., interpolation=cv2.INTER_LINEAR)}, bit for bit, placed at the
 * geometry's pad with the margins {@link Builder#padValue padded}, and each byte converted into
 * the tensor's {@link InputType}, in its {@link Layout} and {@link Channels} order. A frame
 * already at the resized size is copied unchanged. All of it happens in one native pass that
 * creates no Java object, into a direct buffer the network reads, such as a TensorFlow Lite
 * input buffer.
 *
 * <p>The frame is an RGBA_8888 buffer (the byte order {@code Bitmap.copyPixelsToBuffer}
 * writes: R, G, B, A) or a YUV_420_888 frame, CameraX's {@code ImageProxy} planes. YUV is
 * converted as CameraX converts it to RGBA, with libyuv's {@code Android420ToABGR}: BT.601,
 * limited range, one chroma sample per 2 x 2 pixels.
 *
 * <p>Build a preparation once for a camera configuration and the network; it is immutable,
 * and calls on any threads may share it, as long as no tensor buffer is in two calls at once.
 * The detections come back through the same {@link #geometry()}.
 *
 * <!-- given: ByteBuffer y, int yRowStride, ByteBuffer u, ByteBuffer v, int chromaRowStride,
 *      int chromaPixelStride -->
 * <pre>{@code
 * FrameGeometry geometry = FrameGeometry.letterbox(1920, 1080, 640, 640).rotated(90);
 * InputPreparation preparation = InputPreparation.builder(geometry).build();
 * ByteBuffer input = preparation.newTensor();
 * // each frame: the planes of CameraX's ImageProxy, their buffers and strides
 * preparation.fromYuv(y, yRowStride, u, v, chromaRowStride, chromaPixelStride, input);
 * }</pre>
 */
public final class InputPreparation {
    /** How each value of the tensor is stored. */
    public enum InputType {
        /** The byte divided by 255 in single precision, in {@code ByteOrder.nativeOrder()}. */
        FLOAT32,
        /** round(byte / 255 / scale) + zero point, saturated to 0 to 255. */
        UINT8,
        /** round(byte / 255 / scale) + zero point, saturated to -128 to 127. */
        INT8
    }

    /** The order of the tensor's dimensions after the batch of 1. */
    public enum Layout {
        /** Channel, row, column: PyTorch and ONNX exports. */
        NCHW,
        /** Row, column, channel: TensorFlow Lite. */
        NHWC
    }

    /** The order of the three colour channels. */
    public enum Channels {
        /** Red, green, blue: what the families' networks take. */
        RGB,
        /** Blue, green, red. */
        BGR
    }

    /** The pad value of the families' letterbox. */
    public static final int DEFAULT_PAD_VALUE = 114;

    /** The scale of a quantized input unless set: the byte itself comes through. */
    public static final float DEFAULT_SCALE = 1.0f / 255.0f;

    static {
        System.loadLibrary("native-lib-lumeno");
    }

    private final FrameGeometry geometry;
    private final InputType inputType;
    private final Layout layout;
    private final Channels channels;
    private final int padValue;
    private final float scale;
    private final int zeroPoint;
    private final ByteBuffer plan;

    private InputPreparation(Builder builder) {
        geometry = builder.geometry;
        inputType = builder.inputType;
        layout = builder.layout;
        channels = builder.channels;
        padValue = builder.padValue;
        scale = builder.scale;
        zeroPoint = builder.zeroPoint;
        int bytes = planBytes(geometry.resizedWidth(), geometry.resizedHeight());
        if (bytes < 0) {
            throw new IllegalArgumentException("a resized size of " + geometry.resizedWidth() + " x "
                    + geometry.resizedHeight() + " needs more than 2^31 - 1 bytes of plan");
        }
        plan = ByteBuffer.allocateDirect(bytes);
        int[] words = new int[FrameGeometry.WORDS];
        geometry.writeTo(IntBuffer.wrap(words));
        plan(plan, words, inputType.ordinal(), layout.ordinal(), channels.ordinal(), padValue, scale,
                zeroPoint);
    }

    /**
     * A builder for frames fitted by {@code geometry}; float32, NCHW, RGB, padded with 114
     * unless set.
     *
     * @param geometry the frame's size, rotation, crop and fit into the input
     * @return the builder
     * @throws NullPointerException "geometry is null"
     */
    public static Builder builder(FrameGeometry geometry) {
        return new Builder(Objects.requireNonNull(geometry, "geometry is null"));
    }

    /** The settings of a preparation, each checked when set. */
    public static final class Builder {
        private final FrameGeometry geometry;
        private InputType inputType = InputType.FLOAT32;
        private Layout layout = Layout.NCHW;
        private Channels channels = Channels.RGB;
        private int padValue = DEFAULT_PAD_VALUE;
        private float scale = DEFAULT_SCALE;
        private Integer zeroPoint;

        private Builder(FrameGeometry geometry) {
            this.geometry = geometry;
        }

        /**
         * How each value is stored. A quantized type takes the scale and zero point of
         * {@link #quantization}, or else scale 1/255 with zero point 0 (UINT8: the byte) or
         * -128 (INT8: the byte - 128), the families' quantized inputs.
         *
         * @param type the tensor's element type
         * @return this builder
         * @throws NullPointerException "input type is null"
         */
        public Builder inputType(InputType type) {
            inputType = Objects.requireNonNull(type, "input type is null");
            return this;
        }

        /**
         * The quantization of a UINT8 or INT8 input, as the model's input tensor states it:
         * the value v = scale x (q - zero point). Ignored for FLOAT32.
         *
         * @param scale finite and above 0
         * @param zeroPoint within the type's range, checked when built
         * @return this builder
         * @throws IllegalArgumentException "input scale is 0.0; a finite value above 0 expected"
         */
        public Builder quantization(float scale, int zeroPoint) {
            if (!(scale > 0 && scale <= Float.MAX_VALUE)) {
                throw new IllegalArgumentException(
                        "input scale is " + scale + "; a finite value above 0 expected");
            }
            this.scale = scale;
            this.zeroPoint = zeroPoint;
            return this;
        }

        /**
         * @param layout NCHW or NHWC
         * @return this builder
         * @throws NullPointerException "layout is null"
         */
        public Builder layout(Layout layout) {
            this.layout = Objects.requireNonNull(layout, "layout is null");
            return this;
        }

        /**
         * @param channels RGB or BGR
         * @return this builder
         * @throws NullPointerException "channels is null"
         */
        public Builder channels(Channels channels) {
            this.channels = Objects.requireNonNull(channels, "channels is null");
            return this;
        }

        /**
         * The byte the margins of a letterbox hold, in every channel, before conversion.
         *
         * @param value 0 to 255
         * @return this builder
         * @throws IllegalArgumentException "pad value is 300; 0 to 255 expected"
         */
        public Builder padValue(int value) {
            Refusals.within("pad value", value, 0, 255);
            padValue = value;
            return this;
        }

        /**
         * @return the preparation, its resize weights and value table made once
         * @throws IllegalArgumentException "input zero point is 200; -128 to 127 expected" for a
         *     zero point outside the type's range, the numbers those of the call
         */
        public InputPreparation build() {
            if (zeroPoint == null) {
                zeroPoint = inputType == InputType.INT8 ? -128 : 0;
            }
            int lowest = inputType == InputType.INT8 ? -128 : 0;
            if (inputType != InputType.FLOAT32) {
                Refusals.within("input zero point", zeroPoint, lowest, lowest + 255);
            }
            return new InputPreparation(this);
        }
    }

    /** @return the geometry frames are fitted by, the one detections are mapped back through */
    public FrameGeometry geometry() {
        return geometry;
    }

    /** @return how each value is stored */
    public InputType inputType() {
        return inputType;
    }

    /** @return the order of the dimensions */
    public Layout layout() {
        return layout;
    }

    /** @return the order of the channels */
    public Channels channels() {
        return channels;
    }

    /** @return the byte the margins hold */
    public int padValue() {
        return padValue;
    }

    /** @return the quantized input's scale */
    public float scale() {
        return scale;
    }

    /** @return the quantized input's zero point */
    public int zeroPoint() {
        return zeroPoint;
    }

    /** @return the bytes of the tensor: input width x height x 3 values */
    public int tensorBytes() {
        long bytes = 3L * geometry.inputWidth() * geometry.inputHeight()
                * (inputType == InputType.FLOAT32 ? Float.BYTES : 1);
        return (int) Math.min(bytes, Integer.MAX_VALUE);
    }

    /** @return a direct buffer of {@link #tensorBytes} in {@code ByteOrder.nativeOrder()} */
    public ByteBuffer newTensor() {
        return ByteBuffer.allocateDirect(tensorBytes()).order(ByteOrder.nativeOrder());
    }

    /**
     * Writes the tensor from an RGBA_8888 frame of the geometry's frame size. Buffers count
     * from their first byte at any alignment; position and limit do not count.
     *
     * @param rgba a direct buffer: R, G, B, A bytes per pixel, row after row, of at least
     *     (frame height - 1) x rowStride + 4 x frame width bytes; only read
     * @param rowStride the bytes from one row to the next: at least 4 x frame width
     * @param tensor a direct, writable buffer of at least {@link #tensorBytes}; the whole
     *     tensor is written
     * @throws NullPointerException "rgba is null", "tensor is null"
     * @throws IllegalArgumentException "row stride is 100; at least 5120 expected", "rgba
     *     buffer is not direct", "rgba buffer has 1000 bytes; 1280 x 720 pixels at row stride
     *     5120 need 3686400", "tensor buffer is not direct", "tensor buffer is read-only",
     *     "tensor buffer has 1000 bytes; 640 x 640 x 3 values need 4915200"; nothing is
     *     written then
     */
    public void fromRgba(ByteBuffer rgba, int rowStride, ByteBuffer tensor) {
        fromRgba(plan, rgba, rowStride, tensor);
    }

    /**
     * Writes the tensor from a YUV_420_888 frame of the geometry's frame size: its Y, U and V
     * planes as CameraX's {@code ImageProxy.getPlanes()} give them. NV21 is the case
     * {@code u} = the chroma bytes from their second on, {@code v} = from their first, pixel
     * stride 2; NV12 the other way round; I420 pixel stride 1. Buffers count from their first
     * byte; position and limit do not count.
     *
     * @param y a direct buffer of at least (frame height - 1) x yRowStride + frame width bytes
     * @param yRowStride the bytes from one luma row to the next: at least frame width
     * @param u a direct buffer of at least (chroma height - 1) x uvRowStride + (chroma width -
     *     1) x uvPixelStride + 1 bytes, the chroma plane being (frame width + 1) / 2 x (frame
     *     height + 1) / 2 samples
     * @param v as {@code u}
     * @param uvRowStride the bytes from one chroma row to the next, of U and V alike
     * @param uvPixelStride the bytes from one chroma sample to the next: 1 or 2
     * @param tensor as {@link #fromRgba}
     * @throws NullPointerException "y is null", "u is null", "v is null", "tensor is null"
     * @throws IllegalArgumentException "y row stride is 100; at least 1920 expected", "uv
     *     pixel stride is 3; 1 to 2 expected", "uv row stride is 10; at least 1919 expected",
     *     "u buffer has 1000 bytes; 1920 x 1080 pixels at row stride 1920 need 1036800", and
     *     likewise for y and v, then the tensor's as {@link #fromRgba}; nothing is written then
     */
    public void fromYuv(ByteBuffer y, int yRowStride, ByteBuffer u, ByteBuffer v, int uvRowStride,
            int uvPixelStride, ByteBuffer tensor) {
        fromYuv(plan, y, yRowStride, u, v, uvRowStride, uvPixelStride, tensor);
    }

    @Override
    public String toString() {
        return String.format("InputPreparation(%s, %s, %s, pad %d, scale %s, zero point %d, %s)",
                inputType, layout, channels, padValue, scale, zeroPoint, geometry);
    }

    private static native int planBytes(int resizedWidth, int resizedHeight);

    private static native void plan(ByteBuffer plan, int[] geometry, int inputType, int layout,
            int channels, int padValue, float scale, int zeroPoint);

    private static native void fromRgba(ByteBuffer plan, ByteBuffer rgba, int rowStride,
            ByteBuffer tensor);

    private static native void fromYuv(ByteBuffer plan, ByteBuffer y, int yRowStride, ByteBuffer u,
            ByteBuffer v, int uvRowStride, int uvPixelStride, ByteBuffer tensor);
}
