package com.tovu.ai.lumeno.detect;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.tovu.ai.lumeno.tensors.BuiltInSample;
import com.tovu.ai.lumeno.tensors.EncodedTensor.Element;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/** Each tensor option through the library: the same detections as the plain form, or the rule it names. */
class TensorFormatEndToEndTest {
    // Three candidates of two classes, every value a multiple of 1/16 so that
    // quantized, pixel and objectness-free forms of it are exact:
    // row 0, class 0, a large box; row 1, class 0, a small box inside it;
    // row 2, class 1, nearly the large box.
    private static final float[][] ROWS = {
        {0.5f, 0.5f, 0.5f, 0.5f, 0.9375f, 0.875f, 0.125f},
        {0.4375f, 0.4375f, 0.125f, 0.125f, 0.9375f, 0.75f, 0.0625f},
        {0.5f, 0.5625f, 0.5f, 0.4375f, 0.875f, 0.0625f, 0.8125f},
    };
    private static final int VALUES = ROWS[0].length;

    @Test
    void columnsAreTheRowsTransposed() throws BadInputException {
        float[][] rows = BuiltInSample.tensor()[0];
        float[][] columns = new float[rows[0].length][rows.length];
        for (int row = 0; row < rows.length; row++) {
            for (int k = 0; k < rows[0].length; k++) {
                columns[k][row] = rows[row][k];
            }
        }
        List<Detection> byRows = detect(floats(rows));
        assertEquals(BuiltInSample.OBJECTS.size(), byRows.size());
        assertEquals(byRows, detect(floats(columns), "--layout", "columns"));
    }

    // (q - zero point) x scale gives the fixture back exactly.
    @ParameterizedTest(name = "{0}, zero point {1}")
    @CsvSource({"UINT8, 16, |u1", "INT8, -100, |i1", "UINT8, 0, |u1"})
    void quantizedValuesAreScaledFromTheirZeroPoint(Element type, int zeroPoint, String descr)
            throws BadInputException {
        float scale = 1f / 16;
        ByteBuffer bytes = ByteBuffer.allocate(ROWS.length * VALUES);
        for (float[] row : ROWS) {
            for (float value : row) {
                bytes.put((byte) (Math.round(value / scale) + zeroPoint));
            }
        }
        Tensor quantized = new Tensor(type, ROWS.length, VALUES, "(3, 7)", bytes.flip());
        assertEquals(detect(floats(ROWS)),
                detect(quantized, "--scale", "0.0625", "--zero-point", Integer.toString(zeroPoint)));
    }

    @Test
    void withoutObjectnessTheScoreIsTheBestClassScore() throws BadInputException {
        float[][] withObjectness = new float[ROWS.length][];
        float[][] without = new float[ROWS.length][];
        for (int row = 0; row < ROWS.length; row++) {
            withObjectness[row] = ROWS[row].clone();
            withObjectness[row][4] = 1f;
            without[row] = new float[VALUES - 1];
            System.arraycopy(ROWS[row], 0, without[row], 0, 4);
            System.arraycopy(ROWS[row], 5, without[row], 4, VALUES - 5);
        }
        assertEquals(detect(floats(withObjectness)), detect(floats(without), "--no-objectness"));
    }

    @Test
    void boxesInPixelsAreTakenAsTheyAre() throws BadInputException {
        float[][] pixels = new float[ROWS.length][];
        for (int row = 0; row < ROWS.length; row++) {
            pixels[row] = ROWS[row].clone();
            for (int k = 0; k < 4; k++) {
                pixels[row][k] *= k % 2 == 0 ? 640 : 384;
            }
        }
        assertEquals(detect(floats(ROWS), "--input-size", "640x384"),
                detect(floats(pixels), "--input-size", "640x384", "--pixels"));
    }

    // Width scales x and width, height scales y and height: the large box of row 0.
    @Test
    void aWideInputScalesEachAxisByItsOwnSide() throws BadInputException {
        Detection large = detect(floats(ROWS), "--input-size", "640x384").get(0);
        assertEquals(new Detection(0, 0.9375f * 0.875f, 160f, 96f, 480f, 288f), large);
    }

    // The small box lies inside the large one: a sixteenth of the union, all of its own area.
    static Stream<Arguments> suppressionRules() {
        return Stream.of(
                Arguments.of(new String[] {}, List.of(0, 0, 1)),
                Arguments.of(new String[] {"--iou"}, List.of(0, 0, 1)),
                Arguments.of(new String[] {"--own-area"}, List.of(0, 1)),
                Arguments.of(new String[] {"--agnostic"}, List.of(0, 0)),
                Arguments.of(new String[] {"--own-area", "--agnostic"}, List.of(0)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("suppressionRules")
    void suppressionKeepsTheClassesItsRuleSays(String[] options, List<Integer> classes) throws BadInputException {
        List<Integer> kept = detect(floats(ROWS), options).stream().map(Detection::classIndex).sorted().toList();
        assertEquals(classes, kept);
    }

    // The library's score order puts the later of two equal scores first.
    @Test
    void equalScoresComeOutInAnchorOrder() throws BadInputException {
        float[][] twins = {
            {0.25f, 0.25f, 0.125f, 0.125f, 0.5f, 1f},
            {0.75f, 0.75f, 0.125f, 0.125f, 0.5f, 1f},
        };
        List<Detection> detections = detect(floats(twins));
        assertEquals(2, detections.size());
        assertEquals(120f, detections.get(0).left());
        assertEquals(440f, detections.get(1).left());
    }

    private static List<Detection> detect(Tensor tensor, String... args) throws BadInputException {
        return DetectEndToEndTest.run(tensor, Options.parse(args)).detections();
    }

    private static Tensor floats(float[][] rows) {
        ByteBuffer data = ByteBuffer.allocate(rows.length * rows[0].length * Float.BYTES)
                .order(ByteOrder.LITTLE_ENDIAN);
        for (float[] row : rows) {
            for (float value : row) {
                data.putFloat(value);
            }
        }
        return new Tensor(Element.FLOAT32, rows.length, rows[0].length,
                "(" + rows.length + ", " + rows[0].length + ")", data.flip());
    }
}
