package com.tovu.ai.lumeno.tensors;

/**
 * One object the generated network output shows: its class and its box as
 * centre and size in input-size units (1.0 is the whole input).
 */
public record SceneObject(int classIndex, float centreX, float centreY, float width, float height) {
    public SceneObject {
        if (classIndex < 0) {
            throw new IllegalArgumentException("class " + classIndex + " is negative");
        }
        if (!(width > 0 && height > 0)) {
            throw new IllegalArgumentException("box size must be positive");
        }
    }

    /** An object given in pixels of the 640x640 input. */
    public static SceneObject ofPixels(int classIndex, float centreX, float centreY, float width, float height) {
        float size = OutputLayout.INPUT_SIZE;
        return new SceneObject(classIndex, centreX / size, centreY / size, width / size, height / size);
    }

    public float left() {
        return centreX - width / 2;
    }

    public float top() {
        return centreY - height / 2;
    }

    public float right() {
        return centreX + width / 2;
    }

    public float bottom() {
        return centreY + height / 2;
    }
}
