package com.tovu.ai.lumeno.od;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.lang.management.ManagementFactory;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.Random;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class InputPreparationTest {
    private static final FrameGeometry HD = FrameGeometry.letterbox(1280, 720, 320, 320);

    private static ByteBuffer direct(int bytes) {
        return ByteBuffer.allocateDirect(bytes).order(ByteOrder.nativeOrder());
    }

    private static ByteBuffer random(int bytes, long seed) {
        ByteBuffer buffer = direct(bytes);
        byte[] values = new byte[bytes];
        new Random(seed).nextBytes(values);
        return buffer.put(values).clear();
    }

    private static byte[] bytes(ByteBuffer buffer) {
        byte[] all = new byte[buffer.capacity()];
        buffer.duplicate().clear().get(all);
        return all;
    }

    @Test
    void keepsItsGeometryAndDefaults() {
        InputPreparation p = InputPreparation.builder(HD).build();
        assertSame(HD, p.geometry());
        assertEquals(InputPreparation.InputType.FLOAT32, p.inputType());
        assertEquals(InputPreparation.Layout.NCHW, p.layout());
        assertEquals(InputPreparation.Channels.RGB, p.channels());
        assertEquals(114, p.padValue());
        assertEquals(320 * 320 * 3 * 4, p.tensorBytes());
        assertEquals(-128, InputPreparation.builder(HD).inputType(InputPreparation.InputType.INT8).build().zeroPoint());
        assertEquals(0, InputPreparation.builder(HD).inputType(InputPreparation.InputType.UINT8).build().zeroPoint());
    }

    @Test
    void writesFloatsInNativeOrderAndTheFamiliesInt8AsTheByteMinus128() {
        // A grey 4 x 2 frame of byte 200 into a 4 x 4 input: rows 1 and 2 are the frame, 0 and 3 the pad.
        FrameGeometry g = FrameGeometry.letterbox(4, 2, 4, 4);
        ByteBuffer rgba = direct(4 * 4 * 2);
        while (rgba.hasRemaining()) {
            rgba.put((byte) 200);
        }
        InputPreparation floats = InputPreparation.builder(g).build();
        ByteBuffer tensor = floats.newTensor();
        floats.fromRgba(rgba, 16, tensor);
        assertEquals(Float.floatToRawIntBits(114f / 255f), Float.floatToRawIntBits(tensor.getFloat(0)));
        assertEquals(Float.floatToRawIntBits(200f / 255f), Float.floatToRawIntBits(tensor.getFloat(4 * Float.BYTES)));
        InputPreparation int8 = InputPreparation.builder(g).inputType(InputPreparation.InputType.INT8)
                .layout(InputPreparation.Layout.NHWC).build();
        ByteBuffer quantized = int8.newTensor();
        int8.fromRgba(rgba, 16, quantized);
        assertEquals(114 - 128, quantized.get(0));
        assertEquals(200 - 128, quantized.get(4 * 3));
        assertEquals(114 - 128, quantized.get(4 * 4 * 3 - 1));
    }

    @Test
    void takesNv21Nv12AndPlanarChromaAlike() {
        int width = 33;
        int height = 17;
        int chromaWidth = 17;
        int chromaHeight = 9;
        FrameGeometry g = FrameGeometry.letterbox(width, height, 64, 48).rotated(90);
        InputPreparation p = InputPreparation.builder(g).inputType(InputPreparation.InputType.UINT8).build();
        ByteBuffer y = random(width * height, 1);
        ByteBuffer u = random(chromaWidth * chromaHeight, 2);
        ByteBuffer v = random(chromaWidth * chromaHeight, 3);
        ByteBuffer nv21 = direct(2 * chromaWidth * chromaHeight);
        ByteBuffer nv12 = direct(2 * chromaWidth * chromaHeight);
        for (int i = 0; i < chromaWidth * chromaHeight; i++) {
            nv21.put(v.get(i)).put(u.get(i));
            nv12.put(u.get(i)).put(v.get(i));
        }
        ByteBuffer planar = p.newTensor();
        p.fromYuv(y, width, u, v, chromaWidth, 1, planar);
        ByteBuffer fromNv21 = p.newTensor();
        p.fromYuv(y, width, nv21.slice(1, nv21.capacity() - 1), nv21.slice(0, nv21.capacity() - 1),
                2 * chromaWidth, 2, fromNv21);
        ByteBuffer fromNv12 = p.newTensor();
        p.fromYuv(y, width, nv12.slice(0, nv12.capacity() - 1), nv12.slice(1, nv12.capacity() - 1),
                2 * chromaWidth, 2, fromNv12);
        assertEquals(java.util.Arrays.toString(bytes(planar)), java.util.Arrays.toString(bytes(fromNv21)));
        assertEquals(java.util.Arrays.toString(bytes(planar)), java.util.Arrays.toString(bytes(fromNv12)));
    }

    @Test
    void preparesFramesWithoutAllocating() {
        InputPreparation rgbaPreparation = InputPreparation.builder(HD).inputType(InputPreparation.InputType.UINT8).build();
        InputPreparation yuvPreparation = InputPreparation.builder(FrameGeometry.letterbox(64, 48, 32, 32)).build();
        ByteBuffer rgba = random(1280 * 720 * 4, 4);
        ByteBuffer y = random(64 * 48, 5);
        ByteBuffer chroma = random(32 * 24 * 2, 6);
        ByteBuffer rgbaTensor = rgbaPreparation.newTensor();
        ByteBuffer yuvTensor = yuvPreparation.newTensor();
        com.sun.management.ThreadMXBean threads =
                (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        long thread = Thread.currentThread().getId();
        Runnable frames = () -> {
            for (int frame = 0; frame < 50; frame++) {
                rgbaPreparation.fromRgba(rgba, 1280 * 4, rgbaTensor);
                yuvPreparation.fromYuv(y, 64, chroma, chroma, 64, 2, yuvTensor);
            }
        };
        frames.run();
        long idle = threads.getThreadAllocatedBytes(thread);
        idle = threads.getThreadAllocatedBytes(thread) - idle;
        long before = threads.getThreadAllocatedBytes(thread);
        frames.run();
        assertEquals(0, threads.getThreadAllocatedBytes(thread) - before - idle, "bytes allocated over 100 frames");
    }

    static Stream<Arguments> refusals() {
        InputPreparation p = InputPreparation.builder(HD).build();
        InputPreparation yuv = InputPreparation.builder(FrameGeometry.letterbox(1920, 1080, 640, 640)).build();
        ByteBuffer rgba = direct(1280 * 720 * 4);
        ByteBuffer tensor = p.newTensor();
        ByteBuffer luma = direct(1920 * 1080);
        ByteBuffer chroma = direct(960 * 540);
        ByteBuffer yuvTensor = yuv.newTensor();
        return Stream.of(
                refusal(NullPointerException.class, "geometry is null", () -> InputPreparation.builder(null)),
                refusal(IllegalArgumentException.class, "pad value is 256; 0 to 255 expected",
                        () -> InputPreparation.builder(HD).padValue(256)),
                refusal(IllegalArgumentException.class, "pad value is -1; 0 to 255 expected",
                        () -> InputPreparation.builder(HD).padValue(-1)),
                refusal(IllegalArgumentException.class, "input scale is 0.0; a finite value above 0 expected",
                        () -> InputPreparation.builder(HD).quantization(0, 0)),
                refusal(IllegalArgumentException.class, "input scale is Infinity; a finite value above 0 expected",
                        () -> InputPreparation.builder(HD).quantization(Float.POSITIVE_INFINITY, 0)),
                refusal(IllegalArgumentException.class, "input zero point is 128; -128 to 127 expected",
                        () -> InputPreparation.builder(HD).inputType(InputPreparation.InputType.INT8)
                                .quantization(0.1f, 128).build()),
                refusal(IllegalArgumentException.class, "input zero point is -1; 0 to 255 expected",
                        () -> InputPreparation.builder(HD).inputType(InputPreparation.InputType.UINT8)
                                .quantization(0.1f, -1).build()),
                refusal(NullPointerException.class, "rgba is null", () -> p.fromRgba(null, 5120, tensor)),
                refusal(IllegalArgumentException.class, "rgba buffer is not direct",
                        () -> p.fromRgba(ByteBuffer.allocate(1280 * 720 * 4), 5120, tensor)),
                refusal(IllegalArgumentException.class, "row stride is 5119; at least 5120 expected",
                        () -> p.fromRgba(rgba, 5119, tensor)),
                refusal(IllegalArgumentException.class,
                        "rgba buffer has 3686400 bytes; 1280 x 720 pixels at row stride 5124 need 3689276",
                        () -> p.fromRgba(rgba, 5124, tensor)),
                refusal(NullPointerException.class, "tensor is null", () -> p.fromRgba(rgba, 5120, null)),
                refusal(IllegalArgumentException.class, "tensor buffer is read-only",
                        () -> p.fromRgba(rgba, 5120, tensor.asReadOnlyBuffer())),
                refusal(IllegalArgumentException.class, "tensor buffer has 1228799 bytes; 320 x 320 x 3 values need 1228800",
                        () -> p.fromRgba(rgba, 5120, direct(1228799))),
                refusal(IllegalArgumentException.class, "y row stride is 1919; at least 1920 expected",
                        () -> yuv.fromYuv(luma, 1919, chroma, chroma, 960, 1, yuvTensor)),
                refusal(IllegalArgumentException.class, "uv pixel stride is 3; 1 to 2 expected",
                        () -> yuv.fromYuv(luma, 1920, chroma, chroma, 960, 3, yuvTensor)),
                refusal(IllegalArgumentException.class, "uv row stride is 959; at least 960 expected",
                        () -> yuv.fromYuv(luma, 1920, chroma, chroma, 959, 1, yuvTensor)),
                refusal(IllegalArgumentException.class, "uv row stride is 1918; at least 1919 expected",
                        () -> yuv.fromYuv(luma, 1920, chroma, chroma, 1918, 2, yuvTensor)),
                refusal(IllegalArgumentException.class,
                        "u buffer has 518399 bytes; 1920 x 1080 pixels at row stride 960 need 518400",
                        () -> yuv.fromYuv(luma, 1920, chroma.slice(1, 518399), chroma, 960, 1, yuvTensor)),
                refusal(IllegalArgumentException.class,
                        "v buffer has 518400 bytes; 1920 x 1080 pixels at row stride 1920 need 1036799",
                        () -> yuv.fromYuv(luma, 1920, direct(1036799), chroma, 1920, 2, yuvTensor)),
                refusal(IllegalArgumentException.class,
                        "y buffer has 2073600 bytes; 1920 x 1080 pixels at row stride 1921 need 2074679",
                        () -> yuv.fromYuv(luma, 1921, chroma, chroma, 960, 1, yuvTensor)),
                refusal(NullPointerException.class, "v is null",
                        () -> yuv.fromYuv(luma, 1920, chroma, null, 960, 1, yuvTensor)));
    }

    private static Arguments refusal(Class<? extends Throwable> type, String message, Executable call) {
        return Arguments.of(message, type, call);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("refusals")
    void refusesWithTheNumbers(String message, Class<? extends Throwable> type, Executable call) {
        assertEquals(message, assertThrows(type, call).getMessage());
    }
}
