/*
 * Suppresses records group by group and merges the survivors into one list of positions by
 * descending score. Each group is a list of positions into the caller's records, reversed before
 * the reference sees it and mapped back afterwards.
 */
#include <algorithm>
#include <numeric>

#include "literal_nms.h"

namespace lumeno {

namespace {

// The group's kept positions: its records from the last to the first through
// the reference of the rule, which takes the later of two equal scores first.
std::vector<int> kept_of_group(const std::vector<bbox>& records, const std::vector<int>& group, float threshold,
                               OverlapRule rule) {
    const std::vector<int> reversed(group.rbegin(), group.rend());
    std::vector<int> kept;
    for (const int in_group : literal_kept(records_at(records, reversed), threshold, rule)) {
        // The reference answers with positions in the reversed list: for group 2, 5, 9 the list is
        // 9, 5, 2, and answer 0 means record 9.
        kept.push_back(reversed[static_cast<std::size_t>(in_group)]);
    }
    return kept;
}

}  // namespace

std::vector<int> literal_kept_in_groups(const std::vector<bbox>& records, int classes, float threshold,
                                        OverlapRule rule, Grouping grouping) {
    // By class, the label is used unchecked as an index, so it must lie in 0 to classes - 1.
    std::vector<std::vector<int>> groups(grouping == Grouping::kByClass ? static_cast<std::size_t>(classes) : 1);
    for (std::size_t position = 0; position < records.size(); ++position) {
        const int label = grouping == Grouping::kByClass ? records[position].label : 0;
        groups[static_cast<std::size_t>(label)].push_back(static_cast<int>(position));
    }
    std::vector<int> kept;
    for (const std::vector<int>& group : groups) {
        const std::vector<int> group_kept = kept_of_group(records, group, threshold, rule);
        kept.insert(kept.end(), group_kept.begin(), group_kept.end());
    }
    // Sorting by position first lets the stable sort settle ties.
    std::sort(kept.begin(), kept.end());
    std::stable_sort(kept.begin(), kept.end(), [&records](int a, int b) {
        return score_before(records[static_cast<std::size_t>(b)].score, records[static_cast<std::size_t>(a)].score);
    });
    return kept;
}

}  // namespace lumeno
