package com.tovu.ai.lumeno.bench;

import static com.tovu.ai.lumeno.tensors.OutputLayout.BOX_VALUES;
import static com.tovu.ai.lumeno.tensors.OutputLayout.CLASS_SHIFT_STEP;
import static com.tovu.ai.lumeno.tensors.OutputLayout.FIRST_CLASS_SCORE;
import static com.tovu.ai.lumeno.tensors.OutputLayout.OBJECTNESS;
import static com.tovu.ai.lumeno.tensors.OutputLayout.ROWS;

import com.tovu.ai.lumeno.od.OutputFormat;
import com.tovu.ai.lumeno.tensors.EncodedTensor;
import java.nio.ByteBuffer;
import java.nio.FloatBuffer;
import java.util.Arrays;

/**
 * postprocess written in plain Java, as an app would do it without the
 * library, for rows of 5 + any number of class scores, up to 25200 rows:
 * flat primitive arrays reused from call to call, no boxing, the
 * greedy suppression over a shrinking list, equal scores taken as postprocess
 * takes them (the later row first); and the same for a tensor of any output
 * model's tensor as postprocessInto with an OutputFormat suppresses it (each
 * class on its own, equal scores the earlier anchor first), read by a loop
 * written for that model's layout and element type. It gives the library's bits: Java float arithmetic rounds every
 * operation to single precision. Not for use by two threads at once.
 * JavaPipelineTest holds it to the library.
 */
final class JavaPipeline {
    private final float[] left = new float[ROWS];
    private final float[] top = new float[ROWS];
    private final float[] right = new float[ROWS];
    private final float[] bottom = new float[ROWS];
    private final float[] area = new float[ROWS];
    private final float[] score = new float[ROWS];
    private final int[] label = new int[ROWS];
    private final long[] scoreOrder = new long[ROWS];
    private final int[] remaining = new int[ROWS];
    private final int[] kept = new int[ROWS];
    private int candidates;
    // The own-area rule counts extents inclusively, IoU does not.
    private boolean inclusiveAreas;

    /** The rows of postprocess; scales the box values of accepted rows in place as it does. */
    float[][] postprocess(float[][][] tensor, int inputSize, float confThreshold, float overlapThreshold) {
        decode(tensor[0], inputSize, confThreshold);
        int keptCount = suppress(overlapThreshold);
        return resultRows(keptCount);
    }

    /** How many rows the last call accepted. */
    int candidates() {
        return candidates;
    }

    private void decode(float[][] rows, int inputSize, float threshold) {
        float scale = inputSize;
        int count = 0;
        for (float[] row : rows) {
            float objectness = row[OBJECTNESS];
            if (!(objectness >= threshold)) {
                continue;
            }
            int classes = row.length - FIRST_CLASS_SCORE;
            int best = 0;
            for (int k = 1; k < classes; k++) {
                if (row[FIRST_CLASS_SCORE + k] > row[FIRST_CLASS_SCORE + best]) {
                    best = k;
                }
            }
            float rowScore = objectness * row[FIRST_CLASS_SCORE + best];
            if (rowScore < threshold) {
                continue;
            }
            row[0] *= scale;
            row[1] *= scale;
            row[2] *= scale;
            row[3] *= scale;
            float halfWidth = row[2] * 0.5f;
            float halfHeight = row[3] * 0.5f;
            float shift = best * CLASS_SHIFT_STEP;
            left[count] = (row[0] - halfWidth) + shift;
            top[count] = (row[1] - halfHeight) + shift;
            right[count] = (row[0] + halfWidth) + shift;
            bottom[count] = (row[1] + halfHeight) + shift;
            area[count] = ((right[count] - left[count]) + 1f) * ((bottom[count] - top[count]) + 1f);
            score[count] = rowScore;
            label[count] = best;
            count++;
        }
        candidates = count;
    }

    /** How the format path suppresses: by IoU or the own-area rule, by class or class-agnostic. */
    record Suppression(boolean ownArea, boolean classAgnostic) {
        static final Suppression IOU_BY_CLASS = new Suppression(false, false);

        /** The format told to suppress this way. */
        OutputFormat applyTo(OutputFormat format) {
            OutputFormat ruled = ownArea ? format.ownAreaOverlap() : format.iou();
            return classAgnostic ? ruled.classAgnostic() : ruled;
        }
    }

    /**
     * A tensor as an app that runs one model reads it, set up once: a FloatBuffer view for
     * float32, the buffer's bytes for uint8 and int8; anchor after anchor with objectness
     * (rows) or value after value without (columns), as those families ship them.
     */
    static final class ModelTensor {
        final int anchors;
        final int classes;
        final boolean columns;
        private final FloatBuffer floats;
        private final ByteBuffer bytes;
        // uint8 keeps the low 8 bits of the signed byte Java reads; int8 all of them.
        private final int byteMask;
        private final float scale;
        private final int zeroPoint;
        private final float boxScale;

        ModelTensor(ByteBuffer tensor, EncodedTensor encoding, int anchors, int classes) {
            if (encoding.columns() == encoding.objectness()) {
                throw new IllegalArgumentException("rows with objectness or columns without expected");
            }
            this.anchors = anchors;
            this.classes = classes;
            this.columns = encoding.columns();
            boolean float32 = encoding.element() == EncodedTensor.Element.FLOAT32;
            this.floats = float32 ? tensor.duplicate().order(tensor.order()).asFloatBuffer() : null;
            this.bytes = float32 ? null : tensor;
            this.byteMask = encoding.element().signed() ? -1 : 0xFF;
            this.scale = encoding.scale();
            this.zeroPoint = encoding.zeroPoint();
            this.boxScale = encoding.pixels() ? 1f : encoding.inputSize();
        }

        private float dequantized(int index) {
            return (float) ((bytes.get(index) & byteMask) - zeroPoint) * scale;
        }
    }

    /**
     * The detections of the tensor as an app writes them for its model: each value converted
     * as it is read, the corners kept as decoded, highest score first (equal scores by
     * anchor, NaN last), a box removing only the lower boxes of its own class unless
     * class-agnostic; rows of six floats into {@code out}. Returns how many there are.
     */
    int postprocess(ModelTensor tensor, Suppression suppression, float confThreshold, float overlapThreshold,
            float[] out) {
        candidates = 0;
        inclusiveAreas = suppression.ownArea();
        if (tensor.columns) {
            if (tensor.floats != null) {
                decodeColumns(tensor, tensor.floats, confThreshold);
            } else {
                decodeColumns(tensor, confThreshold);
            }
        } else if (tensor.floats != null) {
            decodeRows(tensor, tensor.floats, confThreshold);
        } else {
            decodeRows(tensor, confThreshold);
        }
        int keptCount = suppress(overlapThreshold, suppression);
        for (int i = 0; i < keptCount && (i + 1) * 6 <= out.length; i++) {
            int record = kept[i];
            out[i * 6] = left[record];
            out[i * 6 + 1] = top[record];
            out[i * 6 + 2] = right[record];
            out[i * 6 + 3] = bottom[record];
            out[i * 6 + 4] = score[record];
            out[i * 6 + 5] = label[record];
        }
        return keptCount;
    }

    // The loops below are one model's each; the best class is the first of the highest
    // scores, a NaN never taking over.

    private void decodeRows(ModelTensor tensor, FloatBuffer floats, float threshold) {
        int values = FIRST_CLASS_SCORE + tensor.classes;
        for (int anchor = 0, row = 0; anchor < tensor.anchors; anchor++, row += values) {
            float object = floats.get(row + OBJECTNESS);
            if (!(object >= threshold)) {
                continue;
            }
            int best = 0;
            float bestScore = floats.get(row + FIRST_CLASS_SCORE);
            for (int k = 1; k < tensor.classes; k++) {
                float classScore = floats.get(row + FIRST_CLASS_SCORE + k);
                if (classScore > bestScore) {
                    bestScore = classScore;
                    best = k;
                }
            }
            float anchorScore = object * bestScore;
            if (anchorScore < threshold) {
                continue;
            }
            float s = tensor.boxScale;
            accept(floats.get(row) * s, floats.get(row + 1) * s, floats.get(row + 2) * s, floats.get(row + 3) * s,
                    anchorScore, best);
        }
    }

    private void decodeRows(ModelTensor tensor, float threshold) {
        int values = FIRST_CLASS_SCORE + tensor.classes;
        for (int anchor = 0, row = 0; anchor < tensor.anchors; anchor++, row += values) {
            float object = tensor.dequantized(row + OBJECTNESS);
            if (!(object >= threshold)) {
                continue;
            }
            int best = 0;
            float bestScore = tensor.dequantized(row + FIRST_CLASS_SCORE);
            for (int k = 1; k < tensor.classes; k++) {
                float classScore = tensor.dequantized(row + FIRST_CLASS_SCORE + k);
                if (classScore > bestScore) {
                    bestScore = classScore;
                    best = k;
                }
            }
            float anchorScore = object * bestScore;
            if (anchorScore < threshold) {
                continue;
            }
            float s = tensor.boxScale;
            accept(tensor.dequantized(row) * s, tensor.dequantized(row + 1) * s, tensor.dequantized(row + 2) * s,
                    tensor.dequantized(row + 3) * s, anchorScore, best);
        }
    }

    private void decodeColumns(ModelTensor tensor, FloatBuffer floats, float threshold) {
        int anchors = tensor.anchors;
        int firstScore = BOX_VALUES * anchors;
        for (int anchor = 0; anchor < anchors; anchor++) {
            int best = 0;
            float bestScore = floats.get(firstScore + anchor);
            for (int k = 1, at = firstScore + anchors + anchor; k < tensor.classes; k++, at += anchors) {
                float classScore = floats.get(at);
                if (classScore > bestScore) {
                    bestScore = classScore;
                    best = k;
                }
            }
            if (!(bestScore >= threshold)) {
                continue;
            }
            float s = tensor.boxScale;
            accept(floats.get(anchor) * s, floats.get(anchors + anchor) * s, floats.get(2 * anchors + anchor) * s,
                    floats.get(3 * anchors + anchor) * s, bestScore, best);
        }
    }

    private void decodeColumns(ModelTensor tensor, float threshold) {
        int anchors = tensor.anchors;
        int firstScore = BOX_VALUES * anchors;
        for (int anchor = 0; anchor < anchors; anchor++) {
            int best = 0;
            float bestScore = tensor.dequantized(firstScore + anchor);
            for (int k = 1, at = firstScore + anchors + anchor; k < tensor.classes; k++, at += anchors) {
                float classScore = tensor.dequantized(at);
                if (classScore > bestScore) {
                    bestScore = classScore;
                    best = k;
                }
            }
            if (!(bestScore >= threshold)) {
                continue;
            }
            float s = tensor.boxScale;
            accept(tensor.dequantized(anchor) * s, tensor.dequantized(anchors + anchor) * s,
                    tensor.dequantized(2 * anchors + anchor) * s, tensor.dequantized(3 * anchors + anchor) * s,
                    bestScore, best);
        }
    }

    /** Records an accepted anchor's box (centre and size in pixels) as corners, with the area its rule takes. */
    private void accept(float x, float y, float width, float height, float anchorScore, int best) {
        int count = candidates++;
        left[count] = x - width * 0.5f;
        top[count] = y - height * 0.5f;
        right[count] = x + width * 0.5f;
        bottom[count] = y + height * 0.5f;
        area[count] = inclusiveAreas
                ? ((right[count] - left[count]) + 1f) * ((bottom[count] - top[count]) + 1f)
                : (right[count] - left[count]) * (bottom[count] - top[count]);
        score[count] = anchorScore;
        label[count] = best;
    }

    /**
     * The greedy loop over one list, highest score first: a box is kept and removes the
     * boxes after it of its own class (of any, class-agnostic) that overlap it by more than
     * the threshold.
     */
    private int suppress(float threshold, Suppression suppression) {
        int count = orderEarlierAnchorFirst();
        int keptCount = 0;
        while (count > 0) {
            int current = remaining[--count];
            kept[keptCount++] = current;
            int survivors = 0;
            for (int position = 0; position < count; position++) {
                int other = remaining[position];
                boolean rival = suppression.classAgnostic() || label[other] == label[current];
                if (!rival || !(overlap(current, other, suppression.ownArea()) > threshold)) {
                    remaining[survivors++] = other;
                }
            }
            count = survivors;
        }
        return keptCount;
    }

    /**
     * Candidate indices into {@code remaining} so that taking from the end gives the highest
     * score first, of equal scores the earlier anchor, NaN last.
     */
    private int orderEarlierAnchorFirst() {
        for (int i = 0; i < candidates; i++) {
            scoreOrder[i] = ((long) sortableBits(score[i]) << 32) | (Integer.MAX_VALUE - i);
        }
        Arrays.sort(scoreOrder, 0, candidates);
        for (int i = 0; i < candidates; i++) {
            remaining[i] = Integer.MAX_VALUE - (int) scoreOrder[i];
        }
        return candidates;
    }

    private float overlap(int current, int other, boolean ownArea) {
        return ownArea ? ownAreaOverlap(current, other) : intersectionOverUnion(current, other);
    }

    /** Intersection over union, widths and heights as plain differences, areas as decoded. */
    private float intersectionOverUnion(int current, int other) {
        float clippedLeft = left[other] < left[current] ? left[current] : left[other];
        float clippedTop = top[other] < top[current] ? top[current] : top[other];
        float clippedRight = right[other] > right[current] ? right[current] : right[other];
        float clippedBottom = bottom[other] > bottom[current] ? bottom[current] : bottom[other];
        float width = clippedRight - clippedLeft;
        float height = clippedBottom - clippedTop;
        float intersection = (width < 0f ? 0f : width) * (height < 0f ? 0f : height);
        return intersection / ((area[current] + area[other]) - intersection);
    }

    private int suppress(float threshold) {
        int count = orderByScore();
        int keptCount = 0;
        while (count > 0) {
            int current = remaining[--count];
            kept[keptCount++] = current;
            int survivors = 0;
            for (int position = 0; position < count; position++) {
                int other = remaining[position];
                if (!(ownAreaOverlap(current, other) > threshold)) {
                    remaining[survivors++] = other;
                }
            }
            count = survivors;
        }
        return keptCount;
    }

    /**
     * Candidate indices by ascending score into {@code remaining}: NaN lowest,
     * equal scores by index, so that taking from the end gives the later row first.
     */
    private int orderByScore() {
        for (int i = 0; i < candidates; i++) {
            scoreOrder[i] = ((long) sortableBits(score[i]) << 32) | i;
        }
        Arrays.sort(scoreOrder, 0, candidates);
        for (int i = 0; i < candidates; i++) {
            remaining[i] = (int) scoreOrder[i];
        }
        return candidates;
    }

    /** Ordered as the floats are, -0 equal to +0, NaN below everything. */
    private static int sortableBits(float value) {
        if (Float.isNaN(value)) {
            return Integer.MIN_VALUE;
        }
        int bits = Float.floatToRawIntBits(value + 0f);
        return bits >= 0 ? bits : bits ^ Integer.MAX_VALUE;
    }

    /** Intersection over the other box's own area, extents counted inclusively. */
    private float ownAreaOverlap(int current, int other) {
        float clippedLeft = left[other] < left[current] ? left[current] : left[other];
        float clippedTop = top[other] < top[current] ? top[current] : top[other];
        float clippedRight = right[other] > right[current] ? right[current] : right[other];
        float clippedBottom = bottom[other] > bottom[current] ? bottom[current] : bottom[other];
        float width = inclusiveExtent(clippedRight, clippedLeft);
        float height = inclusiveExtent(clippedBottom, clippedTop);
        return (width * height) / area[other];
    }

    private static float inclusiveExtent(float high, float low) {
        float extent = (high - low) + 1f;
        return extent < 0f ? 0f : extent;
    }

    private float[][] resultRows(int keptCount) {
        float[][] rows = new float[keptCount][];
        for (int i = 0; i < keptCount; i++) {
            int record = kept[i];
            float shift = label[record] * CLASS_SHIFT_STEP;
            rows[i] = new float[] {left[record] - shift, top[record] - shift, right[record] - shift,
                    bottom[record] - shift, score[record], label[record]};
        }
        return rows;
    }
}
