#include "pipeline.h"

#include <algorithm>

#include "acceptance.h"
#include "suppress.h"
#include "thresholds.h"

namespace lumeno {

ResultRow Kept::row(std::size_t k) const {
    const bbox& record = this->record(k);
    return {record.x1, record.y1, record.x2, record.y2, record.score, static_cast<float>(record.label)};
}

namespace {

std::vector<int> suppressed(const std::vector<bbox>& candidates, int classes, const SuppressionSettings& settings,
                            std::size_t cap) {
    const float bound = overlap_bound(settings.overlap, settings.strict_thresholds);
    if (settings.class_offset > 0.0f && settings.grouping == Grouping::kByClass) {
        std::vector<bbox> offset(candidates.size());
        std::transform(candidates.begin(), candidates.end(), offset.begin(), [&settings](const bbox& record) {
            return shifted(record, static_cast<float>(record.label) * settings.class_offset);
        });
        return kept_in_groups(offset, classes, bound, settings.rule, Grouping::kClassAgnostic, cap);
    }
    return kept_in_groups(candidates, classes, bound, settings.rule, settings.grouping, cap);
}

// Every candidate, unsuppressed: the first `cap` in result order.
std::vector<int> first_in_result_order(const std::vector<bbox>& candidates, std::size_t cap) {
    std::vector<int> kept = in_result_order(candidates);
    kept.resize(std::min(kept.size(), cap));
    return kept;
}

}  // namespace

Selection selection_of(const SuppressionSettings& settings) {
    return {confidence_bound(settings.confidence, settings.strict_thresholds), settings.strict_thresholds,
            settings.best_class_of_products, settings.multi_label};
}

std::vector<int> keep(const std::vector<bbox>& candidates, const OutputFormat& format,
                      const SuppressionSettings& settings) {
    const std::size_t cap = settings.max_detections > 0 ? static_cast<std::size_t>(settings.max_detections) : kKeepAll;
    return settings.suppress ? suppressed(candidates, format.classes, settings, cap)
                             : first_in_result_order(candidates, cap);
}

std::vector<int> keep(const std::vector<bbox>& candidates, const OutputFormat& format, float overlap_threshold,
                      std::size_t cap) {
    if (format.end_to_end) {
        return first_in_result_order(candidates, cap);
    }
    return kept_in_groups(candidates, format.classes, overlap_threshold, format.overlap_rule, format.grouping, cap);
}

}  // namespace lumeno
