package com.tovu.ai.lumeno.detect;

/**
 * What the library gives beside a detection's row: the anchor it came from, its keypoints
 * ({@code keypoints[k]} is x, y in input pixels and any visibility; none without keypoints)
 * and its mask (null without prototypes).
 */
record DetectionExtras(int anchor, float[][] keypoints, Mask mask) {
    static DetectionExtras anchorOnly(int anchor) {
        return new DetectionExtras(anchor, new float[0][], null);
    }
}
