#include <algorithm>
#include <cmath>
#include <numeric>

#include "literal_nms.h"

namespace lumeno {

// Each step one single-precision operation, in this order. The other's edge
// stays unless the kept one's lies inside it, as Maximum and Minimum clip
// (a NaN edge of the other stays NaN); a negative width or height becomes +0,
// NaN stays; areas are plain differences multiplied, nothing clamped.
float intersection_over_union(const bbox& kept, const bbox& other) {
    const float clipped_x1 = other.x1 < kept.x1 ? kept.x1 : other.x1;
    const float clipped_y1 = other.y1 < kept.y1 ? kept.y1 : other.y1;
    const float clipped_x2 = other.x2 > kept.x2 ? kept.x2 : other.x2;
    const float clipped_y2 = other.y2 > kept.y2 ? kept.y2 : other.y2;
    const float overlap_width = clipped_x2 - clipped_x1;
    const float overlap_height = clipped_y2 - clipped_y1;
    const float intersection =
        (overlap_width < 0.0f ? 0.0f : overlap_width) * (overlap_height < 0.0f ? 0.0f : overlap_height);
    const float kept_area = (kept.x2 - kept.x1) * (kept.y2 - kept.y1);
    const float other_area = (other.x2 - other.x1) * (other.y2 - other.y1);
    return intersection / ((kept_area + other_area) - intersection);
}

// As the column primitives compute it: extents counted inclusively, (right -
// left) + 1, clipped and clamped as above, over the other's own area.
float own_area_overlap(const bbox& kept, const bbox& other) {
    const float clipped_x1 = other.x1 < kept.x1 ? kept.x1 : other.x1;
    const float clipped_y1 = other.y1 < kept.y1 ? kept.y1 : other.y1;
    const float clipped_x2 = other.x2 > kept.x2 ? kept.x2 : other.x2;
    const float clipped_y2 = other.y2 > kept.y2 ? kept.y2 : other.y2;
    const float overlap_width = (clipped_x2 - clipped_x1) + 1.0f;
    const float overlap_height = (clipped_y2 - clipped_y1) + 1.0f;
    const float intersection =
        (overlap_width < 0.0f ? 0.0f : overlap_width) * (overlap_height < 0.0f ? 0.0f : overlap_height);
    const float other_area = ((other.x2 - other.x1) + 1.0f) * ((other.y2 - other.y1) + 1.0f);
    return intersection / other_area;
}

float literal_overlap(const bbox& kept, const bbox& other, OverlapRule rule) {
    switch (rule) {
        case OverlapRule::kOwnArea:
            return own_area_overlap(kept, other);
        case OverlapRule::kIou:
            break;
    }
    return intersection_over_union(kept, other);
}

bool score_before(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && !std::isnan(b);
    }
    return a < b;
}

std::vector<int> stable_score_order(const std::vector<bbox>& records) {
    std::vector<int> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&records](int i, int j) {
        return score_before(records[static_cast<std::size_t>(i)].score, records[static_cast<std::size_t>(j)].score);
    });
    return order;
}

}  // namespace lumeno
