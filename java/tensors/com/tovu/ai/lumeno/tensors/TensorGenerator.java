package com.tovu.ai.lumeno.tensors;

import static com.tovu.ai.lumeno.tensors.OutputLayout.ANCHORS_PER_CELL;
import static com.tovu.ai.lumeno.tensors.OutputLayout.CLASSES;
import static com.tovu.ai.lumeno.tensors.OutputLayout.FIRST_CLASS_SCORE;
import static com.tovu.ai.lumeno.tensors.OutputLayout.INPUT_SIZE;
import static com.tovu.ai.lumeno.tensors.OutputLayout.LEVELS;
import static com.tovu.ai.lumeno.tensors.OutputLayout.OBJECTNESS;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;

/**
 * Builds float[1][25200][10] detector outputs, or those of any {@link OutputShape},
 * deterministically from a seed:
 * java.util.Random is specified to the bit, so a seed gives the same tensor on
 * every JVM. Every call returns a fresh tensor, since the library scales the
 * accepted rows in place.
 */
public final class TensorGenerator {
    // Background rows stay far below any useful confidence threshold.
    private static final float BACKGROUND_OBJECTNESS = 0.02f;
    private static final float BACKGROUND_CLASS_SCORE = 0.3f;
    // An anchor predicts an object when no side is this factor or more off.
    private static final float ANCHOR_MATCH_LIMIT = 4f;
    private static final float PEAK_OBJECTNESS = 0.97f;
    // Overlapping predictions of one object wander by a few percent of its size.
    private static final float CENTRE_JITTER = 0.04f;
    private static final float SIZE_JITTER = 0.08f;
    // The worst case puts one box per 4x4-pixel slot, 1.5 pixels wide: even
    // counted inclusively (+1) no two touch.
    private static final int WORST_CASE_SLOT = 4;
    private static final float WORST_CASE_BOX = 1.5f;

    private TensorGenerator() {}

    /**
     * The output of a network looking at these objects: the cells and anchors
     * near each object's centre hold overlapping boxes with high objectness and
     * the object's class score; every other row has low objectness.
     */
    public static float[][][] scene(long seed, List<SceneObject> objects) {
        return scene(seed, objects, OutputShape.DEFAULT);
    }

    /** {@link #scene(long, List)} for a network of another input size or class count. */
    public static float[][][] scene(long seed, List<SceneObject> objects, OutputShape shape) {
        for (SceneObject object : objects) {
            if (object.classIndex() >= shape.classes()) {
                throw new IllegalArgumentException(
                        "class " + object.classIndex() + " is not 0 to " + (shape.classes() - 1));
            }
        }
        Random random = new Random(seed);
        float[][] rows = background(random, shape);
        for (SceneObject object : objects) {
            predict(rows, object, random, shape);
        }
        return new float[][][] {rows};
    }

    /** Objects of random class, size and place, each box inside the input. */
    public static List<SceneObject> randomObjects(long seed, int count) {
        return randomObjects(seed, count, CLASSES);
    }

    /** Objects of random class among {@code classes}, size and place, each box inside the input. */
    public static List<SceneObject> randomObjects(long seed, int count, int classes) {
        Random random = new Random(seed);
        List<SceneObject> objects = new ArrayList<>(count);
        for (int i = 0; i < count; i++) {
            int classIndex = random.nextInt(classes);
            float width = uniform(random, 24, 320);
            float height = Math.min(width * uniform(random, 0.5f, 2f), 600f);
            float centreX = uniform(random, width / 2, INPUT_SIZE - width / 2);
            float centreY = uniform(random, height / 2, INPUT_SIZE - height / 2);
            objects.add(SceneObject.ofPixels(classIndex, centreX, centreY, width, height));
        }
        return objects;
    }

    /**
     * Every row passes a confidence threshold of 0 and no two boxes overlap, so
     * suppression keeps all 25200: the most work for decoding, suppression and
     * the result alike.
     */
    public static float[][][] worstCase(long seed) {
        return worstCase(seed, OutputShape.DEFAULT);
    }

    /** {@link #worstCase(long)} for a network of another input size or class count. */
    public static float[][][] worstCase(long seed, OutputShape shape) {
        Random random = new Random(seed);
        int inputSize = shape.inputSize();
        int slotsPerLine = inputSize / WORST_CASE_SLOT;
        float[][] rows = new float[shape.rows()][];
        for (int index = 0; index < rows.length; index++) {
            float[] row = new float[shape.valuesPerRow()];
            row[0] = slotCentre(index % slotsPerLine, inputSize);
            row[1] = slotCentre(index / slotsPerLine, inputSize);
            row[2] = WORST_CASE_BOX / inputSize;
            row[3] = WORST_CASE_BOX / inputSize;
            row[OBJECTNESS] = random.nextFloat();
            fillClassScores(row, random, 1f);
            rows[index] = row;
        }
        return new float[][][] {rows};
    }

    private static float slotCentre(int slot, int inputSize) {
        return (slot * WORST_CASE_SLOT + WORST_CASE_SLOT / 2f) / inputSize;
    }

    private static float[][] background(Random random, OutputShape shape) {
        int inputSize = shape.inputSize();
        float[][] rows = new float[shape.rows()][];
        for (int level = 0; level < LEVELS; level++) {
            int grid = OutputLayout.gridSize(level, inputSize);
            float stride = OutputLayout.stride(level);
            for (int anchor = 0; anchor < ANCHORS_PER_CELL; anchor++) {
                for (int cellY = 0; cellY < grid; cellY++) {
                    for (int cellX = 0; cellX < grid; cellX++) {
                        float[] row = new float[shape.valuesPerRow()];
                        row[0] = (cellX + 0.5f + uniform(random, -0.3f, 0.3f)) * stride / inputSize;
                        row[1] = (cellY + 0.5f + uniform(random, -0.3f, 0.3f)) * stride / inputSize;
                        row[2] = OutputLayout.anchorWidth(level, anchor) * uniform(random, 0.6f, 1.4f) / inputSize;
                        row[3] = OutputLayout.anchorHeight(level, anchor) * uniform(random, 0.6f, 1.4f) / inputSize;
                        float u = random.nextFloat();
                        row[OBJECTNESS] = BACKGROUND_OBJECTNESS * u * u * u;
                        fillClassScores(row, random, BACKGROUND_CLASS_SCORE);
                        rows[OutputLayout.rowIndex(level, anchor, cellY, cellX, inputSize)] = row;
                    }
                }
            }
        }
        return rows;
    }

    // Writes the object into the 3x3 cells around its centre at every anchor
    // that fits it, unless a row already holds a stronger object.
    private static void predict(float[][] rows, SceneObject object, Random random, OutputShape shape) {
        int inputSize = shape.inputSize();
        for (int level = 0; level < LEVELS; level++) {
            int grid = OutputLayout.gridSize(level, inputSize);
            float cellsPerUnit = (float) inputSize / OutputLayout.stride(level);
            float centreX = object.centreX() * cellsPerUnit;
            float centreY = object.centreY() * cellsPerUnit;
            int centreCellX = clamp((int) Math.floor(centreX), grid);
            int centreCellY = clamp((int) Math.floor(centreY), grid);
            for (int anchor = 0; anchor < ANCHORS_PER_CELL; anchor++) {
                float mismatch = anchorMismatch(object, level, anchor, inputSize);
                if (mismatch >= ANCHOR_MATCH_LIMIT) {
                    continue;
                }
                float anchorFit = 1f - (mismatch - 1f) / (2f * (ANCHOR_MATCH_LIMIT - 1f));
                for (int cellY = centreCellY - 1; cellY <= centreCellY + 1; cellY++) {
                    for (int cellX = centreCellX - 1; cellX <= centreCellX + 1; cellX++) {
                        if (cellX < 0 || cellY < 0 || cellX >= grid || cellY >= grid) {
                            continue;
                        }
                        float offsetX = cellX + 0.5f - centreX;
                        float offsetY = cellY + 0.5f - centreY;
                        float proximity = (float) Math.exp(-(offsetX * offsetX + offsetY * offsetY) / 2);
                        float objectness = PEAK_OBJECTNESS * anchorFit * proximity * uniform(random, 0.9f, 1f);
                        int index = OutputLayout.rowIndex(level, anchor, cellY, cellX, inputSize);
                        if (objectness > rows[index][OBJECTNESS]) {
                            rows[index] = objectRow(object, objectness, random, shape);
                        }
                    }
                }
            }
        }
    }

    private static float[] objectRow(SceneObject object, float objectness, Random random, OutputShape shape) {
        float[] row = new float[shape.valuesPerRow()];
        row[0] = object.centreX() + object.width() * uniform(random, -CENTRE_JITTER, CENTRE_JITTER);
        row[1] = object.centreY() + object.height() * uniform(random, -CENTRE_JITTER, CENTRE_JITTER);
        row[2] = object.width() * (1f + uniform(random, -SIZE_JITTER, SIZE_JITTER));
        row[3] = object.height() * (1f + uniform(random, -SIZE_JITTER, SIZE_JITTER));
        row[OBJECTNESS] = objectness;
        fillClassScores(row, random, 0.05f);
        row[FIRST_CLASS_SCORE + object.classIndex()] = uniform(random, 0.8f, 0.97f);
        return row;
    }

    // How far the anchor's shape is from the object's: 1 is a perfect fit.
    private static float anchorMismatch(SceneObject object, int level, int anchor, int inputSize) {
        float widthRatio = object.width() * inputSize / OutputLayout.anchorWidth(level, anchor);
        float heightRatio = object.height() * inputSize / OutputLayout.anchorHeight(level, anchor);
        return Math.max(Math.max(widthRatio, 1f / widthRatio), Math.max(heightRatio, 1f / heightRatio));
    }

    private static void fillClassScores(float[] row, Random random, float highest) {
        for (int k = FIRST_CLASS_SCORE; k < row.length; k++) {
            row[k] = highest * random.nextFloat();
        }
    }

    private static float uniform(Random random, float low, float high) {
        return low + (high - low) * random.nextFloat();
    }

    private static int clamp(int cell, int grid) {
        return Math.max(0, Math.min(grid - 1, cell));
    }
}
