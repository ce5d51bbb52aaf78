/*
 * Copies each record's box into the lane matching its score rank.
 */
#include "plain_pass.h"

#include "score_order.h"

namespace lumeno {

void file_in_score_order(const std::vector<bbox>& records, Lanes& lanes) {
    const ScoreOrder sorted(records);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const std::size_t position = sorted.position_from_top(k);
        // The input position goes along because close_up later shifts lanes.
        lanes.set(k, box_of(records[position]), position);
    }
}

}  // namespace lumeno
