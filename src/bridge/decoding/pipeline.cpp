#include "pipeline.h"

#include "suppress.h"

namespace lumeno {

ResultRow Kept::row(std::size_t k) const {
    const bbox& record = this->record(k);
    return {record.x1, record.y1, record.x2, record.y2, record.score, static_cast<float>(record.label)};
}

std::vector<int> keep(const std::vector<bbox>& candidates, const OutputFormat& format, float overlap_threshold) {
    return kept_in_groups(candidates, format.classes, overlap_threshold, format.overlap_rule, format.grouping);
}

}  // namespace lumeno
