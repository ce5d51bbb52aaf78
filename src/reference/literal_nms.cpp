/*
 * Greedy suppression over one list of records, written as whole-vector steps for the own-area rule
 * and as a pairwise test for the other rules. The choice is made on positions; records_at turns
 * these into records at the end, in the order they were kept.
 */
#include "literal_nms.h"

namespace lumeno {

namespace {

std::vector<int> literal_nms_kept(const std::vector<bbox>& records, const float& threshold) {
    if (records.empty()) {
        return {};
    }
    const std::vector<float> x1 = GetPointFromRect(records, kLeft);
    const std::vector<float> y1 = GetPointFromRect(records, kTop);
    const std::vector<float> x2 = GetPointFromRect(records, kRight);
    const std::vector<float> y2 = GetPointFromRect(records, kBottom);
    const std::vector<float> area = ComputeArea(x1, y1, x2, y2);
    std::vector<int> order = argsort_byscore(records);
    std::vector<int> kept;

    while (!order.empty()) {
        // The next record to keep is taken from the back, so argsort_byscore has to leave the
        // highest score last.
        const int current = order.back();
        kept.push_back(current);
        const std::vector<int> remaining = RemoveLast(order);

        const std::vector<float> left = Maximum(x1[current], CopyByIndexes(x1, remaining));
        const std::vector<float> top = Maximum(y1[current], CopyByIndexes(y1, remaining));
        const std::vector<float> right = Minimum(x2[current], CopyByIndexes(x2, remaining));
        const std::vector<float> bottom = Minimum(y2[current], CopyByIndexes(y2, remaining));

        const std::vector<float> width = Maximum(0.0f, Subtract(right, left));
        const std::vector<float> height = Maximum(0.0f, Subtract(bottom, top));
        const std::vector<float> intersection = Multiply(width, height);
        // Divided by the other record's own area, not by the union: a small record lying wholly
        // inside a kept larger one gets a ratio near 1, however little of the larger one it
        // covers.
        const std::vector<float> ratio = Divide(intersection, CopyByIndexes(area, remaining));

        std::vector<int> removal = WhereLarger(ratio, threshold);
        // `removal` holds indexes into `order`, which fit because `remaining` is `order` without
        // its last entry. Adding the current record's own index makes each pass shrink the list,
        // so the loop ends.
        removal.push_back(static_cast<int>(order.size()) - 1);
        order = RemoveByIndexes(order, removal);
    }
    return kept;
}

}  // namespace

std::vector<bbox> literal_nms(const std::vector<bbox>& records, const float& threshold) {
    return records_at(records, literal_nms_kept(records, threshold));
}

std::vector<int> literal_kept(const std::vector<bbox>& records, float threshold, OverlapRule rule) {
    if (rule == OverlapRule::kOwnArea) {
        return literal_nms_kept(records, threshold);
    }
    // An overlap equal to the threshold does not suppress.
    return greedy_kept(records, [&records, threshold, rule](std::size_t kept, std::size_t other) {
        return literal_overlap(records[kept], records[other], rule) > threshold;
    });
}

std::vector<bbox> literal_suppress(const std::vector<bbox>& records, float threshold, OverlapRule rule) {
    return records_at(records, literal_kept(records, threshold, rule));
}

// Positions must lie within `records`; their order sets the order of the result.
std::vector<bbox> records_at(const std::vector<bbox>& records, const std::vector<int>& positions) {
    std::vector<bbox> result;
    for (const int position : positions) {
        result.push_back(records[static_cast<std::size_t>(position)]);
    }
    return result;
}

}  // namespace lumeno
