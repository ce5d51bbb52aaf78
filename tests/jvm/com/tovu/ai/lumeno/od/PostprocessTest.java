package com.tovu.ai.lumeno.od;

import static com.tovu.ai.lumeno.od.Tensors.ROWS;
import static com.tovu.ai.lumeno.od.Tensors.WORKED_EXAMPLE;
import static com.tovu.ai.lumeno.od.Tensors.WORKED_EXAMPLE_SCALED;
import static com.tovu.ai.lumeno.od.Tensors.WORKED_RESULT;
import static com.tovu.ai.lumeno.od.Tensors.run;
import static com.tovu.ai.lumeno.tensors.OutputLayout.CLASS_SHIFT_STEP;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;

import java.util.Arrays;
import java.util.Random;
import org.junit.jupiter.api.Test;

/** Results and write-back as an app sees them, through a real JVM. */
class PostprocessTest {

    @Test
    void workedExampleGivesItsRowAndScalesTheTensorRow() {
        float[][][] tensor = Tensors.withRow(4711, WORKED_EXAMPLE);

        float[][] result = run(tensor);

        assertEquals(1, result.length);
        assertArrayEquals(WORKED_RESULT, result[0]);
        assertArrayEquals(WORKED_EXAMPLE_SCALED, tensor[0][4711]);
        assertArrayEquals(new float[Tensors.VALUES_PER_ROW], tensor[0][4710]);
    }

    @Test
    void noDetectionGivesAnEmptyArray() {
        float[][] result = run(Tensors.empty());

        assertNotNull(result);
        assertEquals(0, result.length);
    }

    @Test
    void keptRowsComeHighestScoreFirst() {
        float[][][] tensor = Tensors.empty();
        Random random = new Random(7);
        float[] scores = new float[60];
        // Small boxes on a 64-pixel grid: none overlaps another, every score passes.
        for (int i = 0; i < scores.length; i++) {
            float[] row = new float[Tensors.VALUES_PER_ROW];
            row[0] = (i % 10) / 10f;
            row[1] = (i / 10) / 10f;
            row[2] = 0.02f;
            row[3] = 0.02f;
            row[4] = 0.7f + random.nextFloat() * 0.3f;
            row[5 + random.nextInt(5)] = 1f - random.nextFloat() / 4;
            scores[i] = row[4] * Math.max(Math.max(Math.max(row[5], row[6]), Math.max(row[7], row[8])), row[9]);
            tensor[0][i * 400] = row;
        }

        float[][] result = run(tensor);

        Arrays.sort(scores);
        assertEquals(scores.length, result.length);
        for (int i = 0; i < result.length; i++) {
            assertEquals(6, result[i].length);
            assertEquals(scores[scores.length - 1 - i], result[i][4], 0.0f, "row " + i);
        }
    }

    @Test
    void overlappingBoxesSuppressOnlyWithinTheirClass() {
        float[][][] tensor = Tensors.empty();
        tensor[0][10] = new float[] {0.5f, 0.5f, 0.25f, 0.25f, 1, 0, 0.9f, 0, 0, 0};
        tensor[0][20] = new float[] {0.5f, 0.5f, 0.25f, 0.25f, 1, 0, 0.8f, 0, 0, 0};
        tensor[0][30] = new float[] {0.5f, 0.5f, 0.25f, 0.25f, 1, 0, 0, 0.7f, 0, 0};

        float[][] result = run(tensor);

        assertEquals(2, result.length);
        assertArrayEquals(new float[] {240, 240, 400, 400, 0.9f, 1}, result[0]);
        assertArrayEquals(new float[] {240, 240, 400, 400, 0.7f, 2}, result[1]);
    }

    /**
     * The library moves class 1 by its class shift: a one-pixel box of class 1
     * and one of class 0 exactly CLASS_SHIFT_STEP further meet there, and the
     * lower score is suppressed. A step one pixel off would keep both.
     */
    @Test
    void aClassOneBoxMeetsAClassZeroBoxOneClassShiftStepFurther() {
        float shifted = (CLASS_SHIFT_STEP + 100) / (float) Tensors.INPUT_SIZE;
        float unshifted = 100f / Tensors.INPUT_SIZE;
        float[][][] tensor = Tensors.empty();
        tensor[0][10] = new float[] {shifted, shifted, 0, 0, 1, 0.9f, 0, 0, 0, 0};
        tensor[0][20] = new float[] {unshifted, unshifted, 0, 0, 1, 0, 0.8f, 0, 0, 0};

        float[][] result = run(tensor);

        float at = CLASS_SHIFT_STEP + 100;
        assertEquals(1, result.length);
        assertArrayEquals(new float[] {at, at, at, at, 0.9f, 0}, result[0]);
    }

    @Test
    void aSecondCallDecodesTheScaledValuesOfTheFirst() {
        float[][][] tensor = Tensors.withRow(ROWS - 1, WORKED_EXAMPLE);

        float[][] first = run(tensor);
        float[][] second = run(tensor);

        assertArrayEquals(WORKED_RESULT, first[0]);
        assertArrayEquals(new float[] {184320, 61440, 225280, 143360, 0.71999997f, 1}, second[0]);
    }
}
