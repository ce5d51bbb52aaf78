// The references every fast suppression is held to, one for each overlap
// rule, written for reading rather than speed.
#pragma once

#include <cstddef>
#include <vector>

#include "lumeno/suppression.h"
#include "suppress.h"

namespace lumeno {

// The own-area rule as the plain composition of the column primitives.
std::vector<bbox> literal_nms(const std::vector<bbox>& records, const float& threshold);

// Intersection over union in the plain greedy loop below.
std::vector<bbox> literal_iou_nms(const std::vector<bbox>& records, float threshold);

// The reference of the rule given.
std::vector<bbox> literal_suppress(const std::vector<bbox>& records, float threshold, OverlapRule rule);

// Whether score a comes before score b in ascending order, NaN first.
bool score_before(float a, float b);

// Positions by ascending score, NaN first, equal scores in position order:
// the order of argsort_byscore, from a standard stable sort.
std::vector<int> stable_score_order(const std::vector<bbox>& records);

// The greedy loop as anyone writes it: a flag per record; each record not
// flagged, highest score first, is kept and flags every later record that
// removes(kept position, other position) says it removes.
template <typename Removes>
std::vector<bbox> greedy_suppression(const std::vector<bbox>& records, Removes removes) {
    const std::vector<int> order = stable_score_order(records);
    std::vector<char> removed(records.size(), 0);
    std::vector<bbox> kept;
    for (auto next = order.rbegin(); next != order.rend(); ++next) {
        const auto current = static_cast<std::size_t>(*next);
        if (removed[current] != 0) {
            continue;
        }
        kept.push_back(records[current]);
        for (auto later = next + 1; later != order.rend(); ++later) {
            const auto other = static_cast<std::size_t>(*later);
            if (removed[other] == 0 && removes(current, other)) {
                removed[other] = 1;
            }
        }
    }
    return kept;
}

}  // namespace lumeno
