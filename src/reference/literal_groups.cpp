/*
 * Runs greedy suppression separately in each group of records and merges the survivors into one
 * list of positions, highest score first. A group is one class, or all records when the grouping
 * is not by class. The records stay put throughout; only positions into them are sorted and
 * returned.
 */
#include <algorithm>
#include <numeric>

#include "literal_nms.h"

namespace lumeno {

namespace {

// Descending score, stable, NaN last.
void sort_by_descending_score(const std::vector<bbox>& records, std::vector<int>& positions) {
    // Swapping a and b reverses score_before; equal scores keep their incoming order.
    std::stable_sort(positions.begin(), positions.end(), [&records](int a, int b) {
        return score_before(records[static_cast<std::size_t>(b)].score, records[static_cast<std::size_t>(a)].score);
    });
}

std::vector<int> kept_of_group(const std::vector<bbox>& records, std::vector<int> group,
                               const OverlapBeyond& beyond, OverlapRule rule) {
    sort_by_descending_score(records, group);
    std::vector<bool> removed(group.size(), false);
    std::vector<int> kept;
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (removed[i]) {
            continue;
        }
        const bbox& current = records[static_cast<std::size_t>(group[i])];
        kept.push_back(group[i]);
        for (std::size_t j = i + 1; j < group.size(); ++j) {
            // Only kept records suppress others: if A removes B, and B overlaps C but A does not,
            // C survives because B never gets its turn.
            if (!removed[j] && beyond(literal_overlap(current, records[static_cast<std::size_t>(group[j])], rule))) {
                removed[j] = true;
            }
        }
    }
    return kept;
}

}  // namespace

std::vector<int> literal_kept_in_groups(const std::vector<bbox>& records, int classes, float threshold,
                                        OverlapRule rule, Grouping grouping) {
    return literal_kept_in_groups(records, classes, [threshold](float overlap) { return overlap > threshold; }, rule,
                                  grouping);
}

std::vector<int> literal_kept_in_groups(const std::vector<bbox>& records, int classes, const OverlapBeyond& beyond,
                                        OverlapRule rule, Grouping grouping) {
    // By class, the label is used directly as an index, so it must lie in 0 to classes - 1.
    std::vector<std::vector<int>> groups(grouping == Grouping::kByClass ? static_cast<std::size_t>(classes) : 1);
    for (std::size_t position = 0; position < records.size(); ++position) {
        const int label = grouping == Grouping::kByClass ? records[position].label : 0;
        groups[static_cast<std::size_t>(label)].push_back(static_cast<int>(position));
    }
    std::vector<int> kept;
    for (const std::vector<int>& group : groups) {
        const std::vector<int> group_kept = kept_of_group(records, group, beyond, rule);
        kept.insert(kept.end(), group_kept.begin(), group_kept.end());
    }
    // Restoring record order first settles ties across classes: with equal scores, class 0 keeping
    // position 3 and class 1 keeping position 1 yields 1, 3 rather than 3, 1.
    std::sort(kept.begin(), kept.end());
    sort_by_descending_score(records, kept);
    return kept;
}

}  // namespace lumeno
