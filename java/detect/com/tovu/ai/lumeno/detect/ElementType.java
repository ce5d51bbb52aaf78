package com.tovu.ai.lumeno.detect;

import java.util.Locale;

/** The element types of the tensors detect reads, by their NumPy type codes. */
enum ElementType {
    FLOAT32(Float.BYTES, 0, 0),
    UINT8(1, 0, 255),
    INT8(1, -128, 127);

    final int bytes;
    /** The zero points the type allows; 0 to 0 for float32, which has none. */
    final int lowestZeroPoint;
    final int highestZeroPoint;

    ElementType(int bytes, int lowestZeroPoint, int highestZeroPoint) {
        this.bytes = bytes;
        this.lowestZeroPoint = lowestZeroPoint;
        this.highestZeroPoint = highestZeroPoint;
    }

    boolean isQuantized() {
        return this != FLOAT32;
    }

    /** As NumPy names the type, and as the messages name it. */
    String dtypeName() {
        return name().toLowerCase(Locale.ROOT);
    }

    /**
     * The type of a .npy descr: float32 little-endian only; a one-byte integer
     * with any byte-order mark, since one byte has no order. Null for any other.
     */
    static ElementType ofDescr(String descr) {
        return switch (descr) {
            case "<f4" -> FLOAT32;
            case "|u1", "<u1", ">u1", "=u1", "u1" -> UINT8;
            case "|i1", "<i1", ">i1", "=i1", "i1" -> INT8;
            default -> null;
        };
    }
}
