package com.tovu.ai.lumeno.od;

import java.nio.IntBuffer;

/**
 * How a {@link Detector} chooses candidates and suppresses them: the confidence and overlap
 * thresholds, the overlap rule, the grouping, a cap on detections, and the conventions of the
 * detector families' own validation functions. What the tensor is lives apart, in
 * {@link OutputFormat}.
 *
 * <p>By default a candidate is an anchor whose objectness and best class score are at least
 * the confidence threshold; suppression is greedy, by IoU, by class, and removes a candidate
 * whose overlap with a kept one is above the overlap threshold; at most
 * {@link #DEFAULT_MAX_DETECTIONS} are kept. These are the detections of
 * {@link TfliteRunner#postprocessInto(java.nio.ByteBuffer, OutputFormat, float, float,
 * java.nio.ByteBuffer)} with the same thresholds, the first of them up to the cap.
 *
 * <p>Immutable: every method returns new settings. Every value is checked when it is set.
 *
 * <pre>{@code
 * SuppressionSettings settings = SuppressionSettings.of(0.25, 0.45).maxDetections(100);
 * SuppressionSettings validation = SuppressionSettings.of(0.001, 0.6).validationConventions();
 * }</pre>
 */
public final class SuppressionSettings {
    /** The cap unless {@link #maxDetections} sets another: the families' own default. */
    public static final int DEFAULT_MAX_DETECTIONS = 300;
    /** The largest cap {@link #maxDetections} accepts. */
    public static final int MAX_DETECTIONS = 100_000;
    /** The class step of {@link #validationConventions()}: the families' own. */
    public static final float FAMILY_CLASS_OFFSET = 7680.0f;

    // Bits of the settings word that crosses into the native library, which
    // holds the same values; the rule's ordinal lies in RULE_BITS.
    static final int CLASS_AGNOSTIC = 2;
    static final int MULTI_LABEL = 4;
    static final int STRICT_THRESHOLDS = 8;
    static final int BEST_CLASS_OF_PRODUCTS = 16;
    static final int WITHOUT_SUPPRESSION = 32;
    static final int SUPPRESS_END_TO_END = 64;
    static final int RULE_SHIFT = 8;
    static final int RULE_BITS = 0xF << RULE_SHIFT;

    /** The number of 32-bit words {@link #writeTo} writes. */
    static final int WORDS = 7;

    private final double confidence;
    private final double overlap;
    private final int options;
    private final float classOffset;
    private final int maxDetections;

    private SuppressionSettings(double confidence, double overlap, int options, float classOffset,
            int maxDetections) {
        this.confidence = confidence;
        this.overlap = overlap;
        this.options = options;
        this.classOffset = classOffset;
        this.maxDetections = maxDetections;
    }

    /**
     * Settings with these thresholds and every other value its default.
     *
     * @param confidence the confidence threshold: finite
     * @param overlap the overlap threshold: 0 to 1
     * @return the settings
     * @throws IllegalArgumentException "confidence is NaN; a finite value expected" or
     *     "overlap is 1.5; 0 to 1 expected", the numbers those of the call
     */
    public static SuppressionSettings of(double confidence, double overlap) {
        if (!Double.isFinite(confidence)) {
            throw new IllegalArgumentException("confidence is " + confidence + "; a finite value expected");
        }
        if (!(overlap >= 0.0 && overlap <= 1.0)) {
            throw new IllegalArgumentException("overlap is " + overlap + "; 0 to 1 expected");
        }
        return new SuppressionSettings(confidence, overlap, 0, 0.0f, DEFAULT_MAX_DETECTIONS);
    }

    /**
     * {@link #of(double, double)} with float thresholds, widened exactly to double: the same
     * thresholds as the float entry points of {@link TfliteRunner}.
     *
     * @param confidence as {@link #of(double, double)}
     * @param overlap as {@link #of(double, double)}
     * @return the settings
     * @throws IllegalArgumentException as {@link #of(double, double)}
     */
    public static SuppressionSettings of(float confidence, float overlap) {
        return of((double) confidence, (double) overlap);
    }

    /**
     * Suppression by IoU, intersection over union with extents as plain differences: the
     * default.
     *
     * @return these settings suppressing by IoU
     */
    public SuppressionSettings iou() {
        return overlapRule(OverlapRule.IOU);
    }

    /**
     * Suppression by the own-area rule: the intersection over the lower-scored box's own
     * area, extents counted inclusively (right - left + 1).
     *
     * @return these settings suppressing by the own-area rule
     */
    public SuppressionSettings ownAreaOverlap() {
        return overlapRule(OverlapRule.OWN_AREA);
    }

    /**
     * Suppression by the rule given; {@link #iou()} and {@link #ownAreaOverlap()} are its
     * shorthands.
     *
     * @param rule the overlap rule: not null
     * @return these settings suppressing by that rule
     * @throws NullPointerException "rule is null"
     */
    public SuppressionSettings overlapRule(OverlapRule rule) {
        if (rule == null) {
            throw new NullPointerException("rule is null");
        }
        return withOptions((options & ~RULE_BITS) | rule.ordinal() << RULE_SHIFT);
    }

    /** @return the overlap rule suppression divides by */
    public OverlapRule overlapRule() {
        return OverlapRule.values()[(options & RULE_BITS) >> RULE_SHIFT];
    }

    /**
     * One group for all classes: a box removes the lower-scored boxes of every class. Without
     * it, boxes of different classes never remove one another.
     *
     * @return these settings suppressing class-agnostic
     */
    public SuppressionSettings classAgnostic() {
        return withOptions(options | CLASS_AGNOSTIC);
    }

    /**
     * Boxes of each class suppressed among themselves: the default.
     *
     * @return these settings suppressing by class
     */
    public SuppressionSettings byClass() {
        return withOptions(options & ~CLASS_AGNOSTIC);
    }

    /**
     * At most {@code count} detections: suppression stops once that many are kept, which
     * gives the first {@code count} of what it would keep without a cap. The results of a
     * detector hold this many, so it also sets their memory.
     *
     * @param count 1 to {@link #MAX_DETECTIONS}
     * @return these settings with that cap
     * @throws IllegalArgumentException "max detections is 0; 1 to 100000 expected", the number
     *     that of the call
     */
    public SuppressionSettings maxDetections(int count) {
        Refusals.within("max detections", count, 1, MAX_DETECTIONS);
        return new SuppressionSettings(confidence, overlap, options, classOffset, count);
    }

    /**
     * Every (anchor, class) pair whose score passes is a candidate, in anchor order, then
     * class order, each keeping its anchor for keypoints and masks; without it, only each
     * anchor's best class.
     *
     * @return these settings with multi-label candidates
     */
    public SuppressionSettings multiLabel() {
        return withOptions(options | MULTI_LABEL);
    }

    /**
     * One suppression over all classes, on corners moved by class x {@code step} in float32,
     * as the families' functions do; the detections keep the decoded corners. It replaces the
     * grouping.
     *
     * @param step the class step: finite and above 0 ({@link #FAMILY_CLASS_OFFSET} in the
     *     families)
     * @return these settings suppressing on offset corners
     * @throws IllegalArgumentException "class offset is -1.0; a finite value above 0
     *     expected", the number that of the call
     */
    public SuppressionSettings classOffset(float step) {
        if (!(step > 0.0f) || Float.isInfinite(step)) {
            throw new IllegalArgumentException("class offset is " + step + "; a finite value above 0 expected");
        }
        return new SuppressionSettings(confidence, overlap, options, step, maxDetections);
    }

    /**
     * The peers' threshold tests: objectness and score must be strictly above the confidence
     * threshold rounded to float32 (as torch compares a float32 tensor with a Python number:
     * a score of exactly float32(0.001) fails at 0.001), and the float overlap is compared
     * with the overlap threshold as a double (as torchvision's {@code nms} does: an overlap
     * of exactly float32(0.6) is above 0.6). Without it, a score equal to the threshold passes
     * and the overlap threshold is rounded to float32 first.
     *
     * @return these settings with strict thresholds
     */
    public SuppressionSettings strictThresholds() {
        return withOptions(options | STRICT_THRESHOLDS);
    }

    /**
     * For outputs with objectness, the best class is the first largest product objectness x
     * class score, not the largest class score; the score is that product as before.
     *
     * @return these settings choosing the best class of the products
     */
    public SuppressionSettings bestClassOfProducts() {
        return withOptions(options | BEST_CLASS_OF_PRODUCTS);
    }

    /**
     * An end-to-end head's rows ({@link OutputFormat#endToEnd}), which the network has
     * suppressed itself and which are not suppressed otherwise, suppressed as these settings
     * say: by class or class-agnostic, by their rule.
     *
     * @return these settings suppressing end-to-end rows too
     */
    public SuppressionSettings suppressEndToEnd() {
        return withOptions(options | SUPPRESS_END_TO_END);
    }

    /**
     * No suppression: every candidate is a detection, highest score first, up to the cap, as
     * end-to-end outputs need.
     *
     * @return these settings without suppression
     */
    public SuppressionSettings withoutSuppression() {
        return withOptions(options | WITHOUT_SUPPRESSION);
    }

    /**
     * The families' own validation functions in one line: {@link #multiLabel()},
     * {@link #classOffset(float)} of {@link #FAMILY_CLASS_OFFSET}, {@link #strictThresholds()},
     * {@link #bestClassOfProducts()} and {@link #maxDetections(int)} of
     * {@link #DEFAULT_MAX_DETECTIONS}; the thresholds stay these settings' (the families
     * validate at 0.001 and 0.6 or 0.7).
     *
     * @return these settings with the families' validation conventions
     */
    public SuppressionSettings validationConventions() {
        return new SuppressionSettings(confidence, overlap,
                options | MULTI_LABEL | STRICT_THRESHOLDS | BEST_CLASS_OF_PRODUCTS, FAMILY_CLASS_OFFSET,
                DEFAULT_MAX_DETECTIONS);
    }

    private SuppressionSettings withOptions(int newOptions) {
        return new SuppressionSettings(confidence, overlap, newOptions, classOffset, maxDetections);
    }

    /** @return the confidence threshold */
    public double confidence() {
        return confidence;
    }

    /** @return the overlap threshold */
    public double overlap() {
        return overlap;
    }

    /** @return the cap on detections */
    public int maxDetections() {
        return maxDetections;
    }

    /** @return the class step of {@link #classOffset(float)}, or 0 without it */
    public float classOffsetStep() {
        return classOffset;
    }

    /**
     * Writes {@link #WORDS} words at the buffer's position, advancing it: the confidence and
     * overlap as the high and low halves of their double bits, the settings word, the class
     * step as float32 bits, the cap.
     */
    void writeTo(IntBuffer words) {
        long confidenceBits = Double.doubleToRawLongBits(confidence);
        long overlapBits = Double.doubleToRawLongBits(overlap);
        words.put((int) (confidenceBits >>> 32)).put((int) confidenceBits)
                .put((int) (overlapBits >>> 32)).put((int) overlapBits)
                .put(options).put(Float.floatToRawIntBits(classOffset)).put(maxDetections);
    }

    @Override
    public boolean equals(Object other) {
        if (!(other instanceof SuppressionSettings)) {
            return false;
        }
        SuppressionSettings that = (SuppressionSettings) other;
        return Double.doubleToLongBits(confidence) == Double.doubleToLongBits(that.confidence)
                && Double.doubleToLongBits(overlap) == Double.doubleToLongBits(that.overlap)
                && options == that.options
                && Float.floatToIntBits(classOffset) == Float.floatToIntBits(that.classOffset)
                && maxDetections == that.maxDetections;
    }

    @Override
    public int hashCode() {
        int hash = Double.hashCode(confidence);
        for (int part : new int[] {Double.hashCode(overlap), options, Float.floatToIntBits(classOffset),
                maxDetections}) {
            hash = 31 * hash + part;
        }
        return hash;
    }

    /** @return the calls that build these settings */
    @Override
    public String toString() {
        StringBuilder text = new StringBuilder("of(").append(confidence).append(", ").append(overlap).append(')');
        if (overlapRule() != OverlapRule.IOU) {
            text.append(".overlapRule(OverlapRule.").append(overlapRule()).append(')');
        }
        String[] names = {".classAgnostic()", ".multiLabel()", ".strictThresholds()", ".bestClassOfProducts()",
                ".withoutSuppression()", ".suppressEndToEnd()"};
        for (int bit = 0; bit < names.length; ++bit) {
            if ((options & (CLASS_AGNOSTIC << bit)) != 0) {
                text.append(names[bit]);
            }
        }
        if (classOffset > 0.0f) {
            text.append(".classOffset(").append(classOffset).append("f)");
        }
        return text.append(".maxDetections(").append(maxDetections).append(')').toString();
    }
}
