package com.tovu.ai.lumeno.od;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.IntBuffer;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

class FrameGeometryTest {
    // The letterbox numbers as the families' Python computes them (round halves to even).
    @ParameterizedTest(name = "{0}x{1} rotated {2}, crop {3} into {4}x{5} {6}")
    @CsvSource({
        // frame, rotation, crop (left top width height, or -), input, fit: upright, resized, pad, dw dh
        "1920, 1080, 0,   -,               640, 640, LETTERBOX, 1920, 1080, 640, 360,   0, 140,   0, 140",
        "1920, 1080, 90,  -,               640, 640, LETTERBOX, 1080, 1920, 360, 640, 140,   0, 140,   0",
        "1920, 1080, 270, -,               640, 640, LETTERBOX, 1080, 1920, 360, 640, 140,   0, 140,   0",
        "1280, 720,  180, -,               320, 320, LETTERBOX, 1280,  720, 320, 180,   0,  70,   0,  70",
        // dh = 91.5: the image at round(91.4) = 91, one more row below
        "777,  555,  0,   -,               640, 640, LETTERBOX,  777,  555, 640, 457,   0,  91,   0, 91.5",
        // h r = 2.5 rounds to 2, not 3
        "4,    2,    0,   -,                 5,   5, LETTERBOX,    4,    2,   5,   2,   0,   1,   0, 1.5",
        "2,    6,    0,   -,                 5,   5, LETTERBOX,    2,    6,   2,   5,   1,   0, 1.5,   0",
        "1,    1,    0,   -,               640, 384, LETTERBOX,    1,    1, 384, 384, 128,   0, 128,   0",
        "1920, 1080, 0,   420 0 1080 1080, 640, 640, LETTERBOX, 1080, 1080, 640, 640,   0,   0,   0,   0",
        "640,  480,  270, 10 20 100 50,    320, 320, LETTERBOX,   50,  100, 160, 320,  80,   0,  80,   0",
        "1920, 1080, 90,  -,               640, 640, STRETCH,   1080, 1920, 640, 640,   0,   0,   0,   0",
    })
    void fitsAsTheFamiliesDo(int frameWidth, int frameHeight, int rotation, String crop, int inputWidth,
            int inputHeight, FrameGeometry.Fit fit, int uprightWidth, int uprightHeight, int resizedWidth,
            int resizedHeight, int padLeft, int padTop, double centreX, double centreY) {
        FrameGeometry g = fit == FrameGeometry.Fit.LETTERBOX
                ? FrameGeometry.letterbox(frameWidth, frameHeight, inputWidth, inputHeight)
                : FrameGeometry.stretch(frameWidth, frameHeight, inputWidth, inputHeight);
        if (!crop.equals("-")) {
            String[] c = crop.split(" ");
            g = g.cropped(Integer.parseInt(c[0]), Integer.parseInt(c[1]), Integer.parseInt(c[2]),
                    Integer.parseInt(c[3]));
        }
        g = g.rotated(rotation);
        assertEquals(uprightWidth, g.uprightWidth(), "upright width");
        assertEquals(uprightHeight, g.uprightHeight(), "upright height");
        assertEquals(resizedWidth, g.resizedWidth(), "resized width");
        assertEquals(resizedHeight, g.resizedHeight(), "resized height");
        assertEquals(padLeft, g.padLeft(), "pad left");
        assertEquals(padTop, g.padTop(), "pad top");
        assertEquals(centreX, g.centreX(), 0, "dw");
        assertEquals(centreY, g.centreY(), 0, "dh");
        if (fit == FrameGeometry.Fit.LETTERBOX) {
            double r = Math.min((double) inputWidth / uprightWidth, (double) inputHeight / uprightHeight);
            assertEquals(r, g.gainX(), 0);
            assertEquals(r, g.gainY(), 0);
        } else {
            assertEquals((double) inputWidth / uprightWidth, g.gainX(), 0);
            assertEquals((double) inputHeight / uprightHeight, g.gainY(), 0);
        }
    }

    @Test
    void writesItsRecordInOrder() {
        FrameGeometry g = FrameGeometry.letterbox(1920, 1080, 640, 640).cropped(2, 4, 1900, 1000).rotated(90);
        IntBuffer words = IntBuffer.allocate(FrameGeometry.WORDS + 1);
        g.writeTo(words);
        assertEquals(FrameGeometry.WORDS, words.position());
        int[] expected = {1920, 1080, 90, 2, 4, 1900, 1000, 640, 640, 0, 337, 640, 151, 0,
            Float.floatToRawIntBits(151.5f), 0,
            Float.floatToRawIntBits((float) (640.0 / 1900)), Float.floatToRawIntBits((float) (640.0 / 1900))};
        for (int i = 0; i < expected.length; i++) {
            assertEquals(expected[i], words.get(i), "word " + i);
        }
        assertEquals(1, FrameGeometry.stretch(2, 2, 4, 4).fit().ordinal());
    }

    @Test
    void equalsByItsSettings() {
        FrameGeometry g = FrameGeometry.letterbox(1920, 1080, 640, 640).rotated(90);
        assertEquals(g, FrameGeometry.letterbox(1920, 1080, 640, 640).rotated(90));
        assertEquals(g.hashCode(), FrameGeometry.letterbox(1920, 1080, 640, 640).rotated(90).hashCode());
        assertNotEquals(g, g.rotated(270));
        assertNotEquals(g, FrameGeometry.stretch(1920, 1080, 640, 640).rotated(90));
        assertNotEquals(g, g.cropped(0, 0, 1920, 1079));
    }

    static Stream<Arguments> refusals() {
        FrameGeometry g = FrameGeometry.letterbox(1920, 1080, 640, 640);
        return Stream.of(
                refused("frame width is 0; at least 1 expected", () -> FrameGeometry.letterbox(0, 1, 1, 1)),
                refused("frame height is -1; at least 1 expected", () -> FrameGeometry.stretch(1, -1, 1, 1)),
                refused("input width is 0; at least 1 expected", () -> FrameGeometry.letterbox(1, 1, 0, 1)),
                refused("input height is 0; at least 1 expected", () -> FrameGeometry.stretch(1, 1, 1, 0)),
                refused("rotation is 45; 0, 90, 180 or 270 expected", () -> g.rotated(45)),
                refused("rotation is -90; 0, 90, 180 or 270 expected", () -> g.rotated(-90)),
                refused("crop left is 1920; 0 to 1919 expected", () -> g.cropped(1920, 0, 1, 1)),
                refused("crop top is -1; 0 to 1079 expected", () -> g.cropped(0, -1, 1, 1)),
                refused("crop width is 2000; 1 to 1920 expected", () -> g.cropped(0, 0, 2000, 1)),
                refused("crop width is 1901; 1 to 1900 expected", () -> g.cropped(20, 0, 1901, 1)),
                refused("crop height is 0; 1 to 1080 expected", () -> g.cropped(0, 0, 1, 0)),
                refused("crop height is 1081; 1 to 1080 expected", () -> g.cropped(0, 0, 1, 1081)));
    }

    private static Arguments refused(String message, Supplier<FrameGeometry> call) {
        return Arguments.of(message, call);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("refusals")
    void refusesWithTheNumbers(String message, Supplier<FrameGeometry> call) {
        assertEquals(message, assertThrows(IllegalArgumentException.class, call::get).getMessage());
    }
}
