package com.tovu.ai.lumeno.tensors;

/**
 * The values pose and segmentation networks add to each anchor after its class scores:
 * {@code keypoints} keypoints of {@code keypointValues} values (x, y and, with 3, a
 * visibility), then {@code maskCoefficients} mask coefficients.
 */
public record AnchorExtras(int keypoints, int keypointValues, int maskCoefficients) {
    /** A plain detector's anchors: nothing after the class scores. */
    public static final AnchorExtras NONE = new AnchorExtras(0, 0, 0);

    public AnchorExtras {
        if (keypoints < 0 || maskCoefficients < 0) {
            throw new IllegalArgumentException(
                    "keypoints " + keypoints + " and mask coefficients " + maskCoefficients + " must be 0 or more");
        }
        if (keypoints > 0 ? keypointValues != 2 && keypointValues != 3 : keypointValues != 0) {
            throw new IllegalArgumentException(keypoints + " keypoints of " + keypointValues + " values each");
        }
    }

    /** Values after the class scores. */
    public int values() {
        return keypointValues() * keypoints + maskCoefficients;
    }

    /** Where the mask coefficients start, counted from the first keypoint value. */
    public int firstMaskCoefficient() {
        return keypointValues * keypoints;
    }

    /** Whether extra value {@code extra} is a keypoint's x or y, which is scaled as the box is. */
    public boolean isKeypointCoordinate(int extra) {
        return extra < firstMaskCoefficient() && extra % keypointValues < 2;
    }
}
