package com.tovu.ai.lumeno.bench;

import java.nio.ByteBuffer;
import java.util.Arrays;

/**
 * The families' validation post-processing in plain Java, as an app writes it for one
 * model: float32 anchors with or without objectness, every (anchor, class) pair whose score
 * is above the threshold a candidate (anchor order, then class order), highest score first
 * (equal scores the earlier candidate first), one greedy pass over all classes on corners
 * moved by class x {@link #CLASS_OFFSET}, an overlap compared with the threshold as a
 * double, stopping once {@code maxDetections} are kept. Arrays grow once to the largest
 * count seen and are reused. Not for use by two threads at once.
 */
final class JavaMultiLabel {
    static final float CLASS_OFFSET = 7680f;
    private static final int BOX_VALUES = 4;

    private float[] left = new float[0];
    private float[] top = new float[0];
    private float[] right = new float[0];
    private float[] bottom = new float[0];
    private float[] score = new float[0];
    private int[] label = new int[0];
    private long[] order = new long[0];
    private boolean[] removed = new boolean[0];

    /** Rows of six floats into {@code out}; returns how many were kept. */
    int postprocess(ByteBuffer tensor, boolean columns, boolean objectness, int anchors, int classes,
            float inputSize, double conf, double overlap, int maxDetections, float[] out) {
        int count = decode(tensor, columns, objectness, anchors, classes, inputSize, (float) conf);
        return suppress(count, overlap, maxDetections, out);
    }

    private int decode(ByteBuffer tensor, boolean columns, boolean objectness, int anchors, int classes,
            float inputSize, float conf) {
        int firstScore = BOX_VALUES + (objectness ? 1 : 0);
        int values = firstScore + classes;
        int count = 0;
        for (int anchor = 0; anchor < anchors; anchor++) {
            float object = objectness ? value(tensor, columns, anchors, values, anchor, BOX_VALUES) : 1f;
            if (objectness && !(object > conf)) {
                continue;
            }
            for (int k = 0; k < classes; k++) {
                float classScore = value(tensor, columns, anchors, values, anchor, firstScore + k);
                float candidate = objectness ? classScore * object : classScore;
                if (!(candidate > conf)) {
                    continue;
                }
                if (count == score.length) {
                    grow(Math.max(1024, count * 2));
                }
                float x = value(tensor, columns, anchors, values, anchor, 0) * inputSize;
                float y = value(tensor, columns, anchors, values, anchor, 1) * inputSize;
                float halfWidth = value(tensor, columns, anchors, values, anchor, 2) * inputSize * 0.5f;
                float halfHeight = value(tensor, columns, anchors, values, anchor, 3) * inputSize * 0.5f;
                left[count] = x - halfWidth;
                top[count] = y - halfHeight;
                right[count] = x + halfWidth;
                bottom[count] = y + halfHeight;
                score[count] = candidate;
                label[count] = k;
                count++;
            }
        }
        return count;
    }

    private static float value(ByteBuffer tensor, boolean columns, int anchors, int values, int anchor,
            int position) {
        int index = columns ? position * anchors + anchor : anchor * values + position;
        return tensor.getFloat(index * Float.BYTES);
    }

    private int suppress(int count, double overlap, int maxDetections, float[] out) {
        // Descending scores, earlier candidates first among equals: the score's sortable
        // bits above the candidate's complement, sorted ascending and read from the end.
        for (int i = 0; i < count; i++) {
            int bits = Float.floatToRawIntBits(score[i]);
            long key = bits >= 0 ? bits : bits ^ 0x7FFFFFFF;
            order[i] = (key << 32) | (~i & 0xFFFFFFFFL);
        }
        Arrays.sort(order, 0, count);
        Arrays.fill(removed, 0, count, false);
        int kept = 0;
        for (int a = count - 1; a >= 0 && kept < maxDetections; a--) {
            int current = ~(int) order[a];
            if (removed[current]) {
                continue;
            }
            float offset = label[current] * CLASS_OFFSET;
            float l = left[current] + offset;
            float t = top[current] + offset;
            float r = right[current] + offset;
            float b = bottom[current] + offset;
            float area = (r - l) * (b - t);
            for (int c = a - 1; c >= 0; c--) {
                int other = ~(int) order[c];
                if (removed[other]) {
                    continue;
                }
                float otherOffset = label[other] * CLASS_OFFSET;
                float ol = left[other] + otherOffset;
                float ot = top[other] + otherOffset;
                float or = right[other] + otherOffset;
                float ob = bottom[other] + otherOffset;
                float w = Math.max(0f, Math.min(r, or) - Math.max(l, ol));
                float h = Math.max(0f, Math.min(b, ob) - Math.max(t, ot));
                float intersection = w * h;
                float iou = intersection / (area + (or - ol) * (ob - ot) - intersection);
                if (iou > overlap) {
                    removed[other] = true;
                }
            }
            if ((kept + 1) * 6 <= out.length) {
                out[kept * 6] = left[current];
                out[kept * 6 + 1] = top[current];
                out[kept * 6 + 2] = right[current];
                out[kept * 6 + 3] = bottom[current];
                out[kept * 6 + 4] = score[current];
                out[kept * 6 + 5] = label[current];
            }
            kept++;
        }
        return kept;
    }

    private void grow(int size) {
        left = Arrays.copyOf(left, size);
        top = Arrays.copyOf(top, size);
        right = Arrays.copyOf(right, size);
        bottom = Arrays.copyOf(bottom, size);
        score = Arrays.copyOf(score, size);
        label = Arrays.copyOf(label, size);
        order = Arrays.copyOf(order, size);
        removed = Arrays.copyOf(removed, size);
    }
}
