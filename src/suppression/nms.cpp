// Suppression computed in place: the same element rules as the column
// primitives, without a new vector per step.
#include "suppression.h"

namespace {

struct Columns {
    std::vector<float> left, top, right, bottom, area;
};

Columns columns_of(const std::vector<bbox>& records) {
    Columns columns{GetPointFromRect(records, kLeft), GetPointFromRect(records, kTop),
                    GetPointFromRect(records, kRight), GetPointFromRect(records, kBottom), {}};
    columns.area = ComputeArea(columns.left, columns.top, columns.right, columns.bottom);
    return columns;
}

// Maximum/Minimum with a scalar: ordered comparisons, so NaN keeps the element.
float clip_below(float scalar, float value) { return value < scalar ? scalar : value; }
float clip_above(float scalar, float value) { return value > scalar ? scalar : value; }
float inclusive_extent(float high, float low) { return clip_below(0.0f, (high - low) + 1.0f); }

bool overlaps_too_much(const Columns& c, std::size_t kept, std::size_t other, float threshold) {
    const float left = clip_below(c.left[kept], c.left[other]);
    const float top = clip_below(c.top[kept], c.top[other]);
    const float right = clip_above(c.right[kept], c.right[other]);
    const float bottom = clip_above(c.bottom[kept], c.bottom[other]);
    const float intersection = inclusive_extent(right, left) * inclusive_extent(bottom, top);
    return intersection / c.area[other] > threshold;
}

}  // namespace

std::vector<bbox> nms(const std::vector<bbox>& records, const float& threshold) {
    if (records.empty()) {
        return {};
    }
    const Columns columns = columns_of(records);
    std::vector<int> order = argsort_byscore(records);
    std::vector<bbox> kept;
    while (!order.empty()) {
        const auto current = static_cast<std::size_t>(order.back());
        order.pop_back();
        kept.push_back(records[current]);
        std::size_t survivors = 0;
        for (const int candidate : order) {
            if (!overlaps_too_much(columns, current, static_cast<std::size_t>(candidate), threshold)) {
                order[survivors++] = candidate;
            }
        }
        order.resize(survivors);
    }
    return kept;
}
