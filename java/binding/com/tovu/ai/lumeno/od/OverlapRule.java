package com.tovu.ai.lumeno.od;

/**
 * What suppression divides the intersection of a kept box and a lower-scored one by, for
 * {@link SuppressionSettings#overlapRule(OverlapRule)}. A box is removed when that ratio is
 * above the overlap threshold.
 */
public enum OverlapRule {
    /** The union of the two boxes, extents as plain differences (right - left): IoU. */
    IOU,
    /** The lower-scored box's own area, extents counted inclusively (right - left + 1). */
    OWN_AREA
}
