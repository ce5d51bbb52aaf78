package com.tovu.ai.lumeno.od;

/**
 * What a segmentation network's prototype tensor looks like: {@code count} prototype masks of
 * {@code height} x {@code width} cells, channel-first {@code (1, count, height, width)} as
 * PyTorch and ONNX export it, or channel-last {@code (1, height, width, count)} as TFLite
 * does, float32 in {@code ByteOrder.nativeOrder()} or quantized with its own scale and zero
 * point. Immutable: build it once.
 *
 * <pre>{@code
 * PrototypeFormat prototypes = PrototypeFormat.channelsFirst(32, 160, 160);
 * }</pre>
 */
public final class PrototypeFormat {
    // Bits of the options word that crosses into the native library, which holds the same values.
    static final int CHANNELS_LAST = 1;
    static final int UINT8 = OutputFormat.UINT8;
    static final int INT8 = OutputFormat.INT8;

    final int count;
    final int height;
    final int width;
    final int options;
    final float scale;
    final int zeroPoint;

    private PrototypeFormat(int count, int height, int width, int options, float scale, int zeroPoint) {
        this.count = count;
        this.height = height;
        this.width = width;
        this.options = options;
        this.scale = scale;
        this.zeroPoint = zeroPoint;
        long bytes = bytes();
        if (bytes > Integer.MAX_VALUE) {
            throw new IllegalArgumentException(String.format(
                    "%d prototypes of %d x %d take %d bytes; a ByteBuffer holds at most %d",
                    count, height, width, bytes, Integer.MAX_VALUE));
        }
    }

    /**
     * Prototype after prototype, each row after row: shape {@code (1, count, height, width)}.
     *
     * @param count prototypes, which the format's {@code maskCoefficients} must equal
     * @param height rows of each prototype
     * @param width columns of each prototype
     * @return the format, float32
     * @throws IllegalArgumentException if any is below 1 or the tensor would exceed 2^31 - 1
     *     bytes
     */
    public static PrototypeFormat channelsFirst(int count, int height, int width) {
        return of(count, height, width, 0);
    }

    /**
     * Cell after cell, each cell's prototypes together: shape {@code (1, height, width, count)}.
     *
     * @param count prototypes, which the format's {@code maskCoefficients} must equal
     * @param height rows of each prototype
     * @param width columns of each prototype
     * @return the format, float32
     * @throws IllegalArgumentException as {@link #channelsFirst}
     */
    public static PrototypeFormat channelsLast(int count, int height, int width) {
        return of(count, height, width, CHANNELS_LAST);
    }

    private static PrototypeFormat of(int count, int height, int width, int options) {
        Refusals.atLeast1("prototypes", count);
        Refusals.atLeast1("prototype height", height);
        Refusals.atLeast1("prototype width", width);
        return new PrototypeFormat(count, height, width, options, 1.0f, 0);
    }

    /**
     * Unsigned 8-bit values, each read as {@code (float) (q - zeroPoint) * scale}.
     *
     * @param scale the quantization step, finite and above 0
     * @param zeroPoint the stored value of 0, 0 to 255
     * @return the format with uint8 values
     * @throws IllegalArgumentException if {@code scale} is not finite and above 0, or
     *     {@code zeroPoint} is not 0 to 255
     */
    public PrototypeFormat uint8(float scale, int zeroPoint) {
        return quantized(UINT8, scale, zeroPoint, 0, 255);
    }

    /**
     * Signed 8-bit values, each read as {@code (float) (q - zeroPoint) * scale}.
     *
     * @param scale the quantization step, finite and above 0
     * @param zeroPoint the stored value of 0, -128 to 127
     * @return the format with int8 values
     * @throws IllegalArgumentException if {@code scale} is not finite and above 0, or
     *     {@code zeroPoint} is not -128 to 127
     */
    public PrototypeFormat int8(float scale, int zeroPoint) {
        return quantized(INT8, scale, zeroPoint, -128, 127);
    }

    private PrototypeFormat quantized(int type, float newScale, int newZeroPoint, int lowest, int highest) {
        OutputFormat.checkQuantization(newScale, newZeroPoint, lowest, highest);
        return new PrototypeFormat(count, height, width, (options & CHANNELS_LAST) | type, newScale, newZeroPoint);
    }

    /** @return the bytes of the prototype tensor this format reads */
    public int tensorBytes() {
        return (int) bytes();
    }

    /** @return the cells of one mask, {@code height * width}: the bytes a detection's mask takes */
    public int maskBytes() {
        return height * width;
    }

    /** @return rows of each prototype and mask */
    public int height() {
        return height;
    }

    /** @return columns of each prototype and mask */
    public int width() {
        return width;
    }

    /** The tensor's bytes, or Long.MAX_VALUE when they exceed it. */
    private long bytes() {
        long elementBytes = (options & (UINT8 | INT8)) != 0 ? 1 : Float.BYTES;
        try {
            return Math.multiplyExact(Math.multiplyExact(Math.multiplyExact((long) count, height), width),
                    elementBytes);
        } catch (ArithmeticException tooMany) {
            return Long.MAX_VALUE;
        }
    }

    @Override
    public boolean equals(Object other) {
        if (!(other instanceof PrototypeFormat)) {
            return false;
        }
        PrototypeFormat that = (PrototypeFormat) other;
        return count == that.count && height == that.height && width == that.width && options == that.options
                && Float.floatToIntBits(scale) == Float.floatToIntBits(that.scale) && zeroPoint == that.zeroPoint;
    }

    @Override
    public int hashCode() {
        int hash = count;
        for (int part : new int[] {height, width, options, Float.floatToIntBits(scale), zeroPoint}) {
            hash = 31 * hash + part;
        }
        return hash;
    }

    @Override
    public String toString() {
        StringBuilder text = new StringBuilder((options & CHANNELS_LAST) != 0 ? "channelsLast(" : "channelsFirst(")
                .append(count).append(", ").append(height).append(", ").append(width).append(')');
        if ((options & (UINT8 | INT8)) != 0) {
            text.append((options & UINT8) != 0 ? ".uint8(" : ".int8(").append(scale).append("f, ")
                    .append(zeroPoint).append(')');
        }
        return text.toString();
    }
}
