// Suppression as the reference pipelines run it: every group on its own, on
// the coordinates as they stand, the earlier of two equal scores first.
// Suppression proper takes the later of two equal scores first, so each
// group is handed to it from its last position to its first.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

#include "score_order.h"
#include "suppress.h"

namespace lumeno {

namespace {

// The records at `descending` positions, suppressed; their kept positions
// appended to `kept` in the order they are kept. `group` is the caller's, so
// that one buffer serves every group.
void keep_from_group(const std::vector<bbox>& records, const int* descending, std::size_t count, float threshold,
                     OverlapRule rule, std::size_t cap, std::vector<bbox>& group, std::vector<int>& kept) {
    group.clear();
    for (std::size_t k = 0; k < count; ++k) {
        group.push_back(records[static_cast<std::size_t>(descending[k])]);
    }
    for (const int in_group : kept_positions(group, threshold, rule, cap)) {
        kept.push_back(descending[in_group]);
    }
}

// The positions class by class, each class's from its last to its first.
// Counts of each label first, then a counting sort: linear in records and classes.
std::vector<int> by_class_descending(const std::vector<bbox>& records, int classes, std::vector<std::size_t>& starts) {
    starts.assign(static_cast<std::size_t>(classes) + 1, 0);
    for (const bbox& record : records) {
        ++starts[static_cast<std::size_t>(record.label) + 1];
    }
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    std::vector<int> positions(records.size());
    for (std::size_t position = records.size(); position-- > 0;) {
        positions[next[static_cast<std::size_t>(records[position].label)]++] = static_cast<int>(position);
    }
    return positions;
}

// Highest score first, equal scores by position, NaN last: entries of the
// score's key above the position's complement, sorted from the largest.
void sort_highest_first(const std::vector<bbox>& records, std::vector<int>& kept) {
    std::vector<std::uint64_t> entries(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const auto position = static_cast<std::uint32_t>(kept[k]);
        entries[k] = std::uint64_t{score_key(records[position].score)} << 32 | ~position;
    }
    std::sort(entries.begin(), entries.end(), std::greater<>());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        kept[k] = static_cast<int>(~static_cast<std::uint32_t>(entries[k]));
    }
}

}  // namespace

std::vector<int> kept_in_groups(const std::vector<bbox>& records, int classes, float threshold, OverlapRule rule,
                                Grouping grouping, std::size_t cap) {
    std::vector<int> kept;
    std::vector<bbox> group;
    if (grouping == Grouping::kClassAgnostic) {
        std::vector<int> descending(records.size());
        for (std::size_t k = 0; k < descending.size(); ++k) {
            descending[k] = static_cast<int>(records.size() - 1 - k);
        }
        // One group: suppression's own order is already the result's.
        keep_from_group(records, descending.data(), descending.size(), threshold, rule, cap, group, kept);
        return kept;
    }
    std::vector<std::size_t> starts;
    const std::vector<int> descending = by_class_descending(records, classes, starts);
    for (std::size_t label = 0; label < static_cast<std::size_t>(classes); ++label) {
        if (starts[label + 1] > starts[label]) {
            keep_from_group(records, descending.data() + starts[label], starts[label + 1] - starts[label], threshold,
                            rule, cap, group, kept);
        }
    }
    sort_highest_first(records, kept);
    // Each class kept at most the cap, so the first `cap` of all are here.
    if (kept.size() > cap) {
        kept.resize(cap);
    }
    return kept;
}

std::vector<int> in_result_order(const std::vector<bbox>& records) {
    std::vector<int> positions(records.size());
    std::iota(positions.begin(), positions.end(), 0);
    sort_highest_first(records, positions);
    return positions;
}

}  // namespace lumeno
