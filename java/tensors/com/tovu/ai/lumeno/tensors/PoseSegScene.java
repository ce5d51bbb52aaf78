package com.tovu.ai.lumeno.tensors;

import java.nio.ByteBuffer;
import java.util.List;

/**
 * A generated pose or segmentation output: every anchor's values in units of the input
 * ({centre x, centre y, width, height, objectness, class scores, keypoints, mask
 * coefficients}), the anchor each object was put at (its box exactly, with the highest score
 * of the anchors around it), and with mask coefficients the prototypes,
 * {@code prototypes[k][row][column]}.
 */
public record PoseSegScene(PoseSegShape shape, List<SceneObject> objects, int[] objectAnchors, float[][] anchors,
        float[][][] prototypes) {
    /** The anchors as {@code encoding} writes them, with the shape's keypoints and coefficients. */
    public ByteBuffer tensor(EncodedTensor encoding) {
        return encoding.encode(anchors, shape.extras());
    }

    /** The prototypes as {@code encoding} writes them. */
    public ByteBuffer prototypeTensor(EncodedPrototypes encoding) {
        return encoding.encode(prototypes);
    }

    /** Extra value {@code extra} of an anchor (keypoint values first, then mask coefficients), in units. */
    public float extra(int anchor, int extra) {
        return anchors[anchor][OutputLayout.FIRST_CLASS_SCORE + shape.classes() + extra];
    }

    /**
     * Whether a prototype cell lies in the filled ellipse drawn for object {@code object}: the
     * ellipse inscribed in its box, which its mask shows.
     */
    public boolean insideShape(int object, int row, int column) {
        return PoseSegScenes.insideEllipse(objects.get(object), shape.prototypeSize(), row, column);
    }
}
