package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Boxes in input pixels come back into the photo through the library's geometry, as detect runs it. */
class PlacementTest {
    private static final InputSize SQUARE = InputSize.DEFAULT;

    static Stream<Arguments> boxesInInputAndPhotoPixels() {
        return Stream.of(
                // 1280 x 720 halved to 640 x 360, 140 rows of padding above.
                Arguments.of(Fit.LETTERBOX, 1280, 720, 0, new float[] {100, 140, 300, 500}, new float[] {200, 0, 600, 720}, SQUARE),
                Arguments.of(Fit.LETTERBOX, 1280, 720, 0, new float[] {0, 190, 640, 200}, new float[] {0, 100, 1280, 120}, SQUARE),
                // 720 x 1280 halved to 360 x 640, 140 columns of padding on the left.
                Arguments.of(Fit.LETTERBOX, 720, 1280, 0, new float[] {150, 10, 490, 20}, new float[] {20, 20, 700, 40}, SQUARE),
                // The same photo turned a quarter: upright 1280 x 720, as the first case.
                Arguments.of(Fit.LETTERBOX, 720, 1280, 90, new float[] {100, 140, 300, 500}, new float[] {200, 0, 600, 720}, SQUARE),
                // Clipped to the photo.
                Arguments.of(Fit.LETTERBOX, 1280, 720, 0, new float[] {-10, 100, 700, 600}, new float[] {0, 0, 1280, 720}, SQUARE),
                // Each axis on its own scale.
                Arguments.of(Fit.STRETCH, 1280, 720, 0, new float[] {320, 320, 640, 640}, new float[] {640, 360, 1280, 720}, SQUARE),
                Arguments.of(Fit.STRETCH, 320, 160, 0, new float[] {64, 64, 128, 256}, new float[] {32, 16, 64, 64}, SQUARE),
                // A wide input: 1280 x 720 halved to 640 x 360 in 640 x 384, 12 rows of padding above.
                Arguments.of(Fit.LETTERBOX, 1280, 720, 0, new float[] {100, 12, 300, 372}, new float[] {200, 0, 600, 720},
                        new InputSize(640, 384)),
                // 720 x 1280 scaled by 0.3 to 216 x 384, 212 columns of padding on the left.
                Arguments.of(Fit.LETTERBOX, 720, 1280, 0, new float[] {212, 0, 428, 384}, new float[] {0, 0, 720, 1280},
                        new InputSize(640, 384)),
                Arguments.of(Fit.STRETCH, 320, 96, 0, new float[] {64, 64, 128, 256}, new float[] {32, 16, 64, 64},
                        new InputSize(640, 384)));
    }

    @ParameterizedTest(name = "{0} {1}x{2} turned {3} into {6}")
    @MethodSource("boxesInInputAndPhotoPixels")
    void mapsBoxesFromTheInputToThePhoto(Fit fit, int width, int height, int rotation, float[] input, float[] photo,
            InputSize inputSize) throws BadInputException {
        // One anchor, boxes in pixels: centre, size, objectness and one score.
        ByteBuffer data = ByteBuffer.allocate(6 * Float.BYTES).order(ByteOrder.LITTLE_ENDIAN);
        data.putFloat((input[0] + input[2]) / 2).putFloat((input[1] + input[3]) / 2)
                .putFloat(input[2] - input[0]).putFloat(input[3] - input[1]).putFloat(1f).putFloat(1f).flip();
        Tensor tensor = new Tensor(com.tovu.ai.lumeno.tensors.EncodedTensor.Element.FLOAT32, 1, 6, "(1, 6)", data);
        Options options = Options.parse("--pixels", "--input-size", inputSize.width() + "x" + inputSize.height());
        TensorFormat format = TensorFormat.of(tensor, options.tensor(), "t.npy");
        Placement placement = new Placement(fit, inputSize, width, height, rotation);
        NativePostprocess run = NativePostprocess.run(tensor, format, null, NativePostprocess.Settings.of(options,
                placement));
        assertEquals(1, run.photo().size());
        assertArrayEquals(photo, run.photo().get(0).box());
    }
}
