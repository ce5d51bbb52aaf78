package com.tovu.ai.lumeno.tensors;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.BitSet;
import java.util.List;
import java.util.Random;

/**
 * Builds the outputs of anchor-free pose and segmentation networks deterministically from a
 * seed ({@link java.util.Random} is specified to the bit). Each object is put at the anchor
 * of the cell holding its centre, at the stride level its size suits, with its exact box and
 * the highest score; the other anchors of the 3 x 3 cells around it hold jittered copies with
 * lower scores, which suppression removes; every other anchor is background far below any
 * useful threshold. A person's keypoints form a standing skeleton inside its box. The
 * prototypes draw each object's filled ellipse, inscribed in its box, into a prototype that
 * its coefficients select, so its mask comes out as that ellipse.
 */
public final class PoseSegScenes {
    private static final float BACKGROUND_OBJECTNESS = 0.02f;
    private static final float BACKGROUND_CLASS_SCORE = 0.3f;
    private static final float OBJECT_CLASS_SCORE_LOW = 0.8f;
    private static final float OBJECT_CLASS_SCORE_HIGH = 0.97f;
    private static final float OTHER_CLASS_SCORE = 0.05f;
    // Neighbours of an object: scores a fraction of its own, boxes a few percent off, so
    // that any overlap threshold below 0.7 removes them.
    private static final float NEIGHBOUR_SCORE_LOW = 0.55f;
    private static final float NEIGHBOUR_SCORE_HIGH = 0.9f;
    private static final float CENTRE_JITTER = 0.03f;
    private static final float SIZE_JITTER = 0.06f;
    private static final float KEYPOINT_JITTER = 0.02f;
    // Prototype values lie in [-1, 1]; noise keeps every product in the sums.
    private static final float NOISE = 0.02f;
    private static final float BIAS_COEFFICIENT = 0.5f;
    // Objects up to this many pixels across sit at stride 8, up to the next at 16, else 32.
    private static final int[] LEVEL_LIMITS = {96, 224};
    private static final int ATTEMPTS = 10_000;

    // A standing person facing the camera, as fractions of the box: nose, eyes, ears,
    // shoulders, elbows, wrists, hips, knees, ankles (the person's left on the image's right).
    private static final float[][] SKELETON = {
        {0.50f, 0.08f}, {0.54f, 0.06f}, {0.46f, 0.06f}, {0.59f, 0.07f}, {0.41f, 0.07f},
        {0.68f, 0.20f}, {0.32f, 0.20f}, {0.76f, 0.36f}, {0.24f, 0.36f}, {0.80f, 0.50f}, {0.20f, 0.50f},
        {0.61f, 0.52f}, {0.39f, 0.52f}, {0.62f, 0.72f}, {0.38f, 0.72f}, {0.62f, 0.93f}, {0.38f, 0.93f},
    };
    // Bones whose midpoints give keypoints beyond the 17: limbs, then the trunk.
    private static final int[][] BONES = {
        {5, 7}, {7, 9}, {6, 8}, {8, 10}, {11, 13}, {13, 15}, {12, 14}, {14, 16}, {5, 6}, {11, 12}, {5, 11}, {6, 12},
    };

    private PoseSegScenes() {}

    /** The output of a network of this shape looking at these objects. */
    public static PoseSegScene scene(long seed, List<SceneObject> objects, PoseSegShape shape) {
        Random random = new Random(seed);
        float[][] anchors = new float[shape.anchors()][];
        int[][] claims = new int[objects.size()][];
        BitSet claimed = new BitSet(anchors.length);
        for (int i = 0; i < objects.size(); i++) {
            SceneObject object = objects.get(i);
            if (object.classIndex() >= shape.classes()) {
                throw new IllegalArgumentException(
                        "object " + i + ": class " + object.classIndex() + " is not 0 to " + (shape.classes() - 1));
            }
            claims[i] = claims(object, shape);
            for (int anchor : claims[i]) {
                if (claimed.get(anchor)) {
                    throw new IllegalArgumentException("object " + i + " needs anchor " + anchor + ", taken by another");
                }
                claimed.set(anchor);
            }
        }
        int[] assigned = assignPrototypes(objects, shape.prototypes());
        for (int anchor = 0; anchor < anchors.length; anchor++) {
            anchors[anchor] = background(random, shape, anchor);
        }
        int[] objectAnchors = new int[objects.size()];
        for (int i = 0; i < objects.size(); i++) {
            float[] peak = objectAnchor(random, shape, objects.get(i), assigned[i]);
            objectAnchors[i] = claims[i][0];
            anchors[claims[i][0]] = peak;
            for (int n = 1; n < claims[i].length; n++) {
                anchors[claims[i][n]] = neighbour(random, shape, peak);
            }
        }
        float[][][] prototypes = prototypes(random, objects, assigned, shape);
        return new PoseSegScene(shape, List.copyOf(objects), objectAnchors, anchors, prototypes);
    }

    /**
     * Objects of random class, size and place, each inside the input, no two boxes touching
     * and no two sharing an anchor of {@code shape}: each is kept by suppression whatever
     * the rule or grouping. Sizes shrink as the count grows, so that they fit.
     */
    public static List<SceneObject> separatedObjects(long seed, int count, PoseSegShape shape) {
        Random random = new Random(seed);
        float input = shape.inputSize();
        float largest = Math.min(0.5f, 0.8f / (float) Math.sqrt(count)) * input;
        float smallest = Math.min(24f, largest / 2);
        List<SceneObject> objects = new ArrayList<>(count);
        BitSet claimed = new BitSet(shape.anchors());
        for (int attempt = 0; objects.size() < count; attempt++) {
            if (attempt == ATTEMPTS) {
                throw new IllegalArgumentException(count + " separated objects do not fit");
            }
            float width = uniform(random, smallest, largest);
            float height = Math.max(smallest, Math.min(largest, width * uniform(random, 0.6f, 1.7f)));
            float centreX = uniform(random, width / 2, input - width / 2);
            float centreY = uniform(random, height / 2, input - height / 2);
            SceneObject candidate = new SceneObject(random.nextInt(shape.classes()), centreX / input,
                    centreY / input, width / input, height / input);
            int[] claims = claims(candidate, shape);
            if (objects.stream().noneMatch(other -> touch(other, candidate))
                    && Arrays.stream(claims).noneMatch(claimed::get)) {
                Arrays.stream(claims).forEach(claimed::set);
                objects.add(candidate);
            }
        }
        return objects;
    }

    // The object's anchor first, then the others of the 3 x 3 cells around it.
    private static int[] claims(SceneObject object, PoseSegShape shape) {
        int input = shape.inputSize();
        float across = Math.max(object.width(), object.height()) * input;
        int level = across <= LEVEL_LIMITS[0] ? 0 : across <= LEVEL_LIMITS[1] ? 1 : 2;
        int grid = OutputLayout.gridSize(level, input);
        int cellX = cell(object.centreX() * grid, grid);
        int cellY = cell(object.centreY() * grid, grid);
        List<Integer> anchors = new ArrayList<>(List.of(shape.anchor(level, cellY, cellX)));
        for (int y = cellY - 1; y <= cellY + 1; y++) {
            for (int x = cellX - 1; x <= cellX + 1; x++) {
                if ((x != cellX || y != cellY) && x >= 0 && y >= 0 && x < grid && y < grid) {
                    anchors.add(shape.anchor(level, y, x));
                }
            }
        }
        return anchors.stream().mapToInt(Integer::intValue).toArray();
    }

    private static int cell(float position, int grid) {
        return Math.max(0, Math.min(grid - 1, (int) Math.floor(position)));
    }

    private static boolean touch(SceneObject a, SceneObject b) {
        return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
    }

    // Prototype 0 is the background every mask subtracts; each object gets one of the others,
    // one no touching object has where that can be, so that its mask shows its shape alone.
    private static int[] assignPrototypes(List<SceneObject> objects, int prototypes) {
        int[] assigned = new int[objects.size()];
        if (prototypes < 2) {
            return assigned;
        }
        int drawing = prototypes - 1;
        for (int i = 0; i < objects.size(); i++) {
            assigned[i] = 1 + i % drawing;
            for (int step = 0; step < drawing; step++) {
                int candidate = 1 + (i + step) % drawing;
                boolean free = true;
                for (int j = 0; j < i; j++) {
                    free &= assigned[j] != candidate || !touch(grown(objects.get(j)), objects.get(i));
                }
                if (free) {
                    assigned[i] = candidate;
                    break;
                }
            }
        }
        return assigned;
    }

    private static SceneObject grown(SceneObject object) {
        return new SceneObject(object.classIndex(), object.centreX(), object.centreY(), object.width() * 1.5f,
                object.height() * 1.5f);
    }

    private static float[] background(Random random, PoseSegShape shape, int anchor) {
        float[] values = new float[shape.sceneValues()];
        values[0] = random.nextFloat();
        values[1] = random.nextFloat();
        values[2] = uniform(random, 0.01f, 0.2f);
        values[3] = uniform(random, 0.01f, 0.2f);
        float u = random.nextFloat();
        values[OutputLayout.OBJECTNESS] = BACKGROUND_OBJECTNESS * u * u * u;
        int first = OutputLayout.FIRST_CLASS_SCORE;
        for (int k = 0; k < shape.classes(); k++) {
            values[first + k] = BACKGROUND_CLASS_SCORE * random.nextFloat();
        }
        AnchorExtras extras = shape.extras();
        int extra = first + shape.classes();
        for (int k = 0; k < extras.keypoints(); k++) {
            values[extra++] = random.nextFloat();
            values[extra++] = random.nextFloat();
            if (extras.keypointValues() == 3) {
                values[extra++] = 0.3f * random.nextFloat();
            }
        }
        for (int k = 0; k < extras.maskCoefficients(); k++) {
            values[extra++] = uniform(random, -1f, 1f);
        }
        return values;
    }

    private static float[] objectAnchor(Random random, PoseSegShape shape, SceneObject object, int prototype) {
        float[] values = new float[shape.sceneValues()];
        values[0] = object.centreX();
        values[1] = object.centreY();
        values[2] = object.width();
        values[3] = object.height();
        values[OutputLayout.OBJECTNESS] = uniform(random, 0.9f, 0.98f);
        int first = OutputLayout.FIRST_CLASS_SCORE;
        for (int k = 0; k < shape.classes(); k++) {
            values[first + k] = OTHER_CLASS_SCORE * random.nextFloat();
        }
        values[first + object.classIndex()] = uniform(random, OBJECT_CLASS_SCORE_LOW, OBJECT_CLASS_SCORE_HIGH);
        AnchorExtras extras = shape.extras();
        int extra = first + shape.classes();
        for (int k = 0; k < extras.keypoints(); k++) {
            float[] at = skeletonPoint(k);
            values[extra++] = inside(object.left(), object.width(), at[0] + uniform(random, -KEYPOINT_JITTER,
                    KEYPOINT_JITTER));
            values[extra++] = inside(object.top(), object.height(), at[1] + uniform(random, -KEYPOINT_JITTER,
                    KEYPOINT_JITTER));
            if (extras.keypointValues() == 3) {
                values[extra++] = uniform(random, 0.5f, 0.99f);
            }
        }
        for (int k = 0; k < extras.maskCoefficients(); k++) {
            values[extra++] = uniform(random, -NOISE, NOISE);
        }
        if (extras.maskCoefficients() > 0) {
            int coefficients = first + shape.classes() + extras.firstMaskCoefficient();
            boolean bias = extras.maskCoefficients() > 1;
            values[coefficients] = bias ? BIAS_COEFFICIENT : 1f;
            if (bias) {
                values[coefficients + prototype] = 1f;
            }
        }
        return values;
    }

    // Keypoint k of the skeleton; past the 17, the midpoints of its bones in turn.
    private static float[] skeletonPoint(int k) {
        if (k < SKELETON.length) {
            return SKELETON[k];
        }
        int[] bone = BONES[(k - SKELETON.length) % BONES.length];
        return new float[] {(SKELETON[bone[0]][0] + SKELETON[bone[1]][0]) / 2,
            (SKELETON[bone[0]][1] + SKELETON[bone[1]][1]) / 2};
    }

    // A fraction of the box, kept inside it, in units of the input.
    private static float inside(float start, float extent, float fraction) {
        return start + extent * Math.max(0.01f, Math.min(0.99f, fraction));
    }

    // A jittered copy of the object's anchor with a lower score.
    private static float[] neighbour(Random random, PoseSegShape shape, float[] peak) {
        float[] values = peak.clone();
        values[0] += peak[2] * uniform(random, -CENTRE_JITTER, CENTRE_JITTER);
        values[1] += peak[3] * uniform(random, -CENTRE_JITTER, CENTRE_JITTER);
        values[2] *= 1 + uniform(random, -SIZE_JITTER, SIZE_JITTER);
        values[3] *= 1 + uniform(random, -SIZE_JITTER, SIZE_JITTER);
        values[OutputLayout.OBJECTNESS] *= uniform(random, NEIGHBOUR_SCORE_LOW, NEIGHBOUR_SCORE_HIGH);
        int extra = OutputLayout.FIRST_CLASS_SCORE + shape.classes();
        for (int k = extra; k < values.length; k++) {
            values[k] += uniform(random, -NOISE, NOISE) / 2;
        }
        return values;
    }

    // Prototype 0: -1 everywhere; each other: the ellipses of its objects at 1 on 0; all
    // with noise. A single prototype draws every ellipse at 1 on -1.
    private static float[][][] prototypes(Random random, List<SceneObject> objects, int[] assigned,
            PoseSegShape shape) {
        int count = shape.prototypes();
        int size = shape.prototypeSize();
        float[][][] prototypes = new float[count][size][size];
        for (int k = 0; k < count; k++) {
            float base = k == 0 ? -1f : 0f;
            for (int row = 0; row < size; row++) {
                for (int column = 0; column < size; column++) {
                    prototypes[k][row][column] = base + NOISE * (k == 0 ? random.nextFloat() : uniform(random, -1, 1));
                }
            }
        }
        for (int i = 0; i < objects.size() && count > 0; i++) {
            float[][] drawn = prototypes[assigned[i]];
            for (int row = 0; row < size; row++) {
                for (int column = 0; column < size; column++) {
                    if (insideEllipse(objects.get(i), size, row, column)) {
                        drawn[row][column] = 1f - NOISE * random.nextFloat();
                    }
                }
            }
        }
        return prototypes;
    }

    /** Whether the centre of cell (row, column) of a size x size grid lies in the ellipse inscribed in the box. */
    static boolean insideEllipse(SceneObject object, int size, int row, int column) {
        float dx = ((column + 0.5f) / size - object.centreX()) / (object.width() / 2);
        float dy = ((row + 0.5f) / size - object.centreY()) / (object.height() / 2);
        return dx * dx + dy * dy <= 1f;
    }

    private static float uniform(Random random, float low, float high) {
        return low + (high - low) * random.nextFloat();
    }
}
