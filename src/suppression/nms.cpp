// Suppression under either overlap rule, one driver with the rule a
// compile-time parameter; under the own-area rule, the fast form of the
// composition of the column primitives. Small sets, and sets the grid cannot
// prune, go through the plain pass (plain_pass.h). Otherwise records that no other comes near are
// kept first and never filed (isolation.h); the rest are filed into the
// candidate index (candidate_index.h), and each kept record, highest score
// first, sweeps the records it could remove with the overlap kernel
// (overlap_kernel.h).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "candidate_index.h"
#include "fate.h"
#include "gathered.h"
#include "isolation.h"
#include "lumeno/suppression.h"
#include "plain_pass.h"
#include "score_order.h"
#include "suppress.h"

namespace lumeno {

namespace {

// Below this many records the survey, the isolation pass and the index cost
// more than the comparisons they save.
constexpr std::size_t kSmallSet = 128;

// Every record kept, highest score first, up to the cap: with a NaN
// threshold, since no ratio is greater than NaN, and when every record is
// isolated.
template <typename Result>
Result all_in_score_order(const std::vector<bbox>& records, std::size_t cap) {
    const ScoreOrder sorted(records);
    return gathered<Result>(records, std::min(records.size(), cap),
                            [&sorted](std::size_t k) { return sorted.position_from_top(k); });
}

// The kept records, highest score first: the isolated ones are kept at once,
// then each record still pending is kept in turn and sweeps the records it
// could remove. For a threshold >= 0 and coordinates the grid can index only.
template <OverlapRule rule, typename Result>
Result suppress_with_index(const std::vector<bbox>& records, const Survey& surveyed, float threshold,
                           std::size_t cap) {
    std::vector<Fate> fates(records.size(), Fate::kPending);
    // With every record isolated there is nothing to file or sweep.
    if (keep_isolated(records, surveyed.largest_magnitude, fates) == records.size()) {
        return all_in_score_order<Result>(records, cap);
    }
    // Positions as 32-bit ints: a quarter of the sort's entries in memory.
    std::vector<int> order = argsort_byscore(records);
    CandidateIndex index = CandidateIndex::of_pending(records, fates, surveyed);
    // The kept positions gather at the end of the order, over entries
    // already visited: the k-th kept goes k places from the end.
    const std::size_t last = order.size() - 1;
    std::size_t kept = 0;
    for (std::size_t k = order.size(); k-- > 0 && kept < cap;) {
        const auto position = static_cast<std::size_t>(order[k]);
        if (fates[position] == Fate::kPending) {
            fates[position] = Fate::kKept;
            index.remove_reached<rule>(box_of(records[position]), threshold, fates);
        }
        if (fates[position] == Fate::kKept) {
            order[last - kept++] = static_cast<int>(position);
        }
    }
    return gathered<Result>(records, kept,
                    [&order, last](std::size_t k) { return static_cast<std::size_t>(order[last - k]); });
}

// The bounds within which the isolation pass and the index prune exactly are
// those of "How far a removal reaches" in overlap_kernel.h.
template <OverlapRule rule, typename Result>
Result suppress_by_rule(const std::vector<bbox>& records, float threshold, std::size_t cap) {
    if (records.empty() || cap == 0) {
        return {};
    }
    if (std::isnan(threshold)) {
        return all_in_score_order<Result>(records, cap);
    }
    if (records.size() <= kSmallSet) {
        return suppress_plainly<rule, Result>(records, threshold, cap);
    }
    const Survey surveyed = survey(records);
    if (threshold >= 0.0f && surveyed.indexable) {
        return suppress_with_index<rule, Result>(records, surveyed, threshold, cap);
    }
    return suppress_plainly<rule, Result>(records, threshold, cap);
}

template <typename Result>
Result suppress_as(const std::vector<bbox>& records, float threshold, OverlapRule rule, std::size_t cap) {
    return with_overlap_rule(rule,
                             [&](auto known) { return suppress_by_rule<known.value, Result>(records, threshold, cap); });
}

}  // namespace

std::vector<bbox> suppress(const std::vector<bbox>& records, float threshold, OverlapRule rule) {
    return suppress_as<std::vector<bbox>>(records, threshold, rule, kKeepAll);
}

std::vector<int> kept_positions(const std::vector<bbox>& records, float threshold, OverlapRule rule,
                                std::size_t cap) {
    return suppress_as<std::vector<int>>(records, threshold, rule, cap);
}

}  // namespace lumeno

std::vector<bbox> nms(const std::vector<bbox>& records, const float& threshold) {
    return lumeno::suppress(records, threshold, lumeno::OverlapRule::kOwnArea);
}
