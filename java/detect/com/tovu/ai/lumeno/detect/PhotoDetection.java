package com.tovu.ai.lumeno.detect;

/**
 * A detection in the photo's pixels, as the library maps it: {left, top, right, bottom},
 * and each keypoint's x, y and any visibility ({@code keypoints[k]}; none without keypoints).
 */
record PhotoDetection(float[] box, float[][] keypoints) {}
