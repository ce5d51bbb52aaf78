package com.tovu.ai.lumeno.tensors;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import org.junit.jupiter.api.Test;

class TensorBuffersTest {

    @Test
    void aCopyHasTheSameValuesInArraysOfItsOwn() {
        float[][][] tensor = TensorGenerator.worstCase(1);

        float[][][] copy = TensorBuffers.copy(tensor);

        assertNotSame(tensor[0][7], copy[0][7]);
        assertArrayEquals(TensorBuffers.values(tensor), TensorBuffers.values(copy));
    }

    @Test
    void aDirectBufferHoldsRowAfterRowInNativeOrderFromItsFirstByte() {
        float[][][] tensor = TensorGenerator.worstCase(2);
        tensor[0][1][3] = Float.intBitsToFloat(0x7fc01234);

        ByteBuffer buffer = TensorBuffers.direct(tensor, 3, 5);

        assertTrue(buffer.isDirect());
        assertEquals(ByteOrder.nativeOrder(), buffer.order());
        assertEquals(0, buffer.position());
        assertEquals(TensorBuffers.BYTES + 5, buffer.capacity());
        assertEquals(Float.floatToRawIntBits(tensor[0][1][3]), buffer.getInt(13 * Float.BYTES));
        assertEquals(0, buffer.get(TensorBuffers.BYTES + 4));
        assertArrayEquals(TensorBuffers.values(tensor), TensorBuffers.values(buffer));
    }
}
