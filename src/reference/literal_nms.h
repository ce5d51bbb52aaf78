// The references every fast suppression is held to, one for each overlap
// rule, written for reading rather than speed.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "lumeno/suppression.h"
#include "suppress.h"

namespace lumeno {

// The own-area rule as the plain composition of the column primitives.
std::vector<bbox> literal_nms(const std::vector<bbox>& records, const float& threshold);

// The overlap of `other` with `kept` under each rule, one pair at a time.
float intersection_over_union(const bbox& kept, const bbox& other);
float own_area_overlap(const bbox& kept, const bbox& other);
float literal_overlap(const bbox& kept, const bbox& other, OverlapRule rule);

// The reference of the rule given, and the positions of the records it keeps, in its order.
std::vector<bbox> literal_suppress(const std::vector<bbox>& records, float threshold, OverlapRule rule);
std::vector<int> literal_kept(const std::vector<bbox>& records, float threshold, OverlapRule rule);

// Suppression as the reference pipelines run it, a plain greedy loop a
// group: by class, each label's records (0 to classes - 1); class-agnostic,
// all of them. A group's records are visited by descending score, the
// earlier of two equal scores first, NaN last; each one not removed is kept
// and removes every later one whose overlap with it is above the threshold.
// The kept positions of every group, stably sorted by descending score (NaN
// last) from position order.
std::vector<int> literal_kept_in_groups(const std::vector<bbox>& records, int classes, float threshold,
                                        OverlapRule rule, Grouping grouping);

// The same, a record removed when beyond(its overlap) is true.
using OverlapBeyond = std::function<bool(float)>;
std::vector<int> literal_kept_in_groups(const std::vector<bbox>& records, int classes, const OverlapBeyond& beyond,
                                        OverlapRule rule, Grouping grouping);

// The records at the positions, in their order.
std::vector<bbox> records_at(const std::vector<bbox>& records, const std::vector<int>& positions);

// Whether score a comes before score b in ascending order, NaN first.
bool score_before(float a, float b);

// Positions by ascending score, NaN first, equal scores in position order:
// the order of argsort_byscore, from a standard stable sort.
std::vector<int> stable_score_order(const std::vector<bbox>& records);

// The greedy loop as anyone writes it: a flag per record; each record not
// flagged, highest score first, is kept and flags every later record that
// removes(kept position, other position) says it removes. The kept positions.
template <typename Removes>
std::vector<int> greedy_kept(const std::vector<bbox>& records, Removes removes) {
    const std::vector<int> order = stable_score_order(records);
    std::vector<char> removed(records.size(), 0);
    std::vector<int> kept;
    for (auto next = order.rbegin(); next != order.rend(); ++next) {
        const auto current = static_cast<std::size_t>(*next);
        if (removed[current] != 0) {
            continue;
        }
        kept.push_back(*next);
        for (auto later = next + 1; later != order.rend(); ++later) {
            const auto other = static_cast<std::size_t>(*later);
            if (removed[other] == 0 && removes(current, other)) {
                removed[other] = 1;
            }
        }
    }
    return kept;
}

// greedy_kept, the records copied out.
template <typename Removes>
std::vector<bbox> greedy_suppression(const std::vector<bbox>& records, Removes removes) {
    return records_at(records, greedy_kept(records, removes));
}

}  // namespace lumeno
