package com.tovu.ai.lumeno.tensors;

import java.util.List;

/**
 * The scene the detect command shows when no tensor file is given: seven
 * objects of all five classes, those of one class apart from each other and a
 * class 3 object standing in front of a class 1 object.
 */
public final class BuiltInSample {
    public static final long SEED = 20240611L;

    public static final List<SceneObject> OBJECTS = List.of(
            SceneObject.ofPixels(0, 150, 420, 110, 260),
            SceneObject.ofPixels(0, 290, 400, 90, 230),
            SceneObject.ofPixels(1, 470, 470, 260, 150),
            SceneObject.ofPixels(3, 380, 500, 70, 60),
            SceneObject.ofPixels(2, 520, 150, 120, 120),
            SceneObject.ofPixels(4, 330, 130, 200, 70),
            SceneObject.ofPixels(3, 120, 110, 60, 45));

    private BuiltInSample() {}

    /** A fresh copy of the sample tensor. */
    public static float[][][] tensor() {
        return TensorGenerator.scene(SEED, OBJECTS);
    }
}
