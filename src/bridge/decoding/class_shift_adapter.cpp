/*
 * Suppresses boxes while they still carry their label's offset, then removes it from the kept ones
 * only; dropped records stay shifted.
 */
#include "class_shift_adapter.h"

#include "original_geometry.h"
#include "suppress.h"

namespace lumeno {

Kept kept_class_shifted(std::vector<bbox>& records, float overlap_threshold) {
    Kept kept{records, kept_positions(records, overlap_threshold, OverlapRule::kOwnArea)};
    for (const int position : kept.positions) {
        bbox& record = records[static_cast<std::size_t>(position)];
        // Recomputed from the label, which must be unchanged since decoding added the shift.
        const float shift = original::class_shift(record.label);
        record = {record.x1 - shift, record.y1 - shift, record.x2 - shift, record.y2 - shift, record.score,
                  record.label};
    }
    return kept;
}

}  // namespace lumeno
