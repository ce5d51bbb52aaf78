package com.tovu.ai.lumeno.tensors;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class TensorGeneratorTest {
    private static final float INPUT = OutputLayout.INPUT_SIZE;
    private static final SceneObject OBJECT = SceneObject.ofPixels(2, 300, 200, 100, 80);

    @Test
    void theSameSeedGivesTheSameBitsAndAnotherSeedOtherValues() {
        List<SceneObject> objects = TensorGenerator.randomObjects(5, 12);
        assertEquals(objects, TensorGenerator.randomObjects(5, 12));
        float[][][] first = TensorGenerator.scene(9, objects);
        assertTrue(sameBits(first, TensorGenerator.scene(9, objects)));
        assertFalse(sameBits(first, TensorGenerator.scene(10, objects)));
        assertTrue(sameBits(TensorGenerator.worstCase(3), TensorGenerator.worstCase(3)));
    }

    /** A shape, its row count, and an object of a class it has. */
    static Stream<Arguments> shapes() {
        return Stream.of(
                Arguments.of(OutputShape.DEFAULT, OutputLayout.ROWS, OBJECT),
                Arguments.of(new OutputShape(320, 5), 6300, OBJECT),
                Arguments.of(new OutputShape(416, 80), 10647, SceneObject.ofPixels(77, 300, 200, 100, 80)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("shapes")
    void tensorsHaveTheDetectorShape(OutputShape shape, int rows, SceneObject object) {
        assertEquals(rows, shape.rows());
        for (float[][][] tensor : List.of(TensorGenerator.scene(1, List.of(object), shape),
                TensorGenerator.worstCase(1, shape))) {
            assertEquals(1, tensor.length);
            assertEquals(rows, tensor[0].length);
            for (float[] row : tensor[0]) {
                assertEquals(shape.valuesPerRow(), row.length);
            }
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("shapes")
    void onlyRowsNearAnObjectScoreAndTheyShowItsClassAndBox(OutputShape shape, int rowCount, SceneObject object) {
        float[][] rows = TensorGenerator.scene(4, List.of(object), shape)[0];
        Set<Integer> nearCentre = rowsAroundCentre(object, shape.inputSize());
        int confident = 0;
        for (int index = 0; index < rows.length; index++) {
            float[] row = rows[index];
            float score = row[OutputLayout.OBJECTNESS] * row[OutputLayout.FIRST_CLASS_SCORE + bestClass(row)];
            if (!nearCentre.contains(index)) {
                assertTrue(score < 0.01f, "background row " + index + " scores " + score);
            } else if (score >= 0.25f) {
                confident++;
                assertEquals(object.classIndex(), bestClass(row), "row " + index);
                assertTrue(overlap(row, object) > 0.75f, "row " + index + " strays from the object");
            }
        }
        assertTrue(confident >= 5, "only " + confident + " confident rows");
    }

    @Test
    void randomObjectsLieInsideTheInput() {
        for (SceneObject object : TensorGenerator.randomObjects(8, 200)) {
            assertTrue(object.left() >= 0 && object.top() >= 0, object.toString());
            assertTrue(object.right() <= 1 && object.bottom() <= 1, object.toString());
        }
    }

    @Test
    void worstCaseRowsAllPassConfidenceZeroAndNoBoxesOverlap() {
        float[][] rows = TensorGenerator.worstCase(2)[0];
        Set<Long> slots = new HashSet<>();
        for (float[] row : rows) {
            for (int position = OutputLayout.OBJECTNESS; position < OutputLayout.VALUES_PER_ROW; position++) {
                assertTrue(row[position] >= 0f && row[position] <= 1f, Arrays.toString(row));
            }
            // Inclusive extents, as the library counts them, stay inside the box's own 4-pixel slot.
            float[] box = pixelBox(row);
            int slotX = (int) (box[0] / 4);
            int slotY = (int) (box[1] / 4);
            assertTrue(box[0] >= slotX * 4 && box[2] + 1 <= slotX * 4 + 4, Arrays.toString(box));
            assertTrue(box[1] >= slotY * 4 && box[3] + 1 <= slotY * 4 + 4, Arrays.toString(box));
            assertTrue(slots.add(((long) slotY << 32) | slotX), "two boxes share slot " + slotX + "," + slotY);
        }
    }

    private static Set<Integer> rowsAroundCentre(SceneObject object, int inputSize) {
        Set<Integer> rows = new HashSet<>();
        for (int level = 0; level < OutputLayout.LEVELS; level++) {
            float cellsPerUnit = (float) inputSize / OutputLayout.stride(level);
            int centreX = (int) (object.centreX() * cellsPerUnit);
            int centreY = (int) (object.centreY() * cellsPerUnit);
            for (int anchor = 0; anchor < OutputLayout.ANCHORS_PER_CELL; anchor++) {
                for (int cellY = centreY - 1; cellY <= centreY + 1; cellY++) {
                    for (int cellX = centreX - 1; cellX <= centreX + 1; cellX++) {
                        rows.add(OutputLayout.rowIndex(level, anchor, cellY, cellX, inputSize));
                    }
                }
            }
        }
        return rows;
    }

    private static int bestClass(float[] row) {
        int best = 0;
        for (int k = 1; k < row.length - OutputLayout.FIRST_CLASS_SCORE; k++) {
            if (row[OutputLayout.FIRST_CLASS_SCORE + k] > row[OutputLayout.FIRST_CLASS_SCORE + best]) {
                best = k;
            }
        }
        return best;
    }

    private static float[] pixelBox(float[] row) {
        float centreX = row[0] * INPUT;
        float centreY = row[1] * INPUT;
        float halfWidth = row[2] * INPUT * 0.5f;
        float halfHeight = row[3] * INPUT * 0.5f;
        return new float[] {centreX - halfWidth, centreY - halfHeight, centreX + halfWidth, centreY + halfHeight};
    }

    // Intersection over union of a row's box and the object's, in input-size units.
    private static float overlap(float[] row, SceneObject object) {
        float left = Math.max(row[0] - row[2] / 2, object.left());
        float right = Math.min(row[0] + row[2] / 2, object.right());
        float top = Math.max(row[1] - row[3] / 2, object.top());
        float bottom = Math.min(row[1] + row[3] / 2, object.bottom());
        float intersection = Math.max(0, right - left) * Math.max(0, bottom - top);
        float union = row[2] * row[3] + object.width() * object.height() - intersection;
        return intersection / union;
    }

    private static boolean sameBits(float[][][] first, float[][][] second) {
        for (int row = 0; row < OutputLayout.ROWS; row++) {
            for (int position = 0; position < OutputLayout.VALUES_PER_ROW; position++) {
                if (Float.floatToRawIntBits(first[0][row][position])
                        != Float.floatToRawIntBits(second[0][row][position])) {
                    return false;
                }
            }
        }
        return true;
    }
}
