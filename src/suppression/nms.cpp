// Suppression in place, the fast form of the composition of the column
// primitives. Records that no other comes near are kept first and never
// filed (isolation.h); the rest are filed into the candidate index
// (candidate_index.h), and each kept record, highest score first, sweeps the
// records it could remove with the overlap kernel (overlap_kernel.h).
#include <algorithm>
#include <cmath>

#include "candidate_index.h"
#include "fate.h"
#include "isolation.h"
#include "lumeno/suppression.h"

namespace lumeno {

namespace {

// Keeps, highest score first, each record still pending and marks the
// records it removes. The shortcuts hold for a threshold >= 0 and
// coordinates the grid can index; otherwise every kept record sweeps all.
void suppress(const std::vector<bbox>& records, const std::vector<int>& ascending, float threshold,
              std::vector<Fate>& fates) {
    const Survey layout = survey(records);
    const bool pruning = threshold >= 0.0f && layout.indexable;
    if (pruning) {
        keep_isolated(records, layout.largest_magnitude, layout.widest_span, fates);
    }
    CandidateIndex index = CandidateIndex::of_pending(records, fates, layout, pruning);
    for (auto next = ascending.rbegin(); next != ascending.rend(); ++next) {
        const auto position = static_cast<std::size_t>(*next);
        if (fates[position] == Fate::kPending) {
            fates[position] = Fate::kKept;
            index.remove_reached(box_of(records[position]), threshold, fates);
        }
    }
}

}  // namespace

}  // namespace lumeno

std::vector<bbox> nms(const std::vector<bbox>& records, const float& threshold) {
    using lumeno::Fate;
    if (records.empty()) {
        return {};
    }
    const std::vector<int> ascending = argsort_byscore(records);
    std::vector<Fate> fates(records.size(), Fate::kPending);
    // No ratio is greater than NaN: then every record is kept, and the
    // quadratic comparison of all pairs is skipped.
    if (!std::isnan(threshold)) {
        lumeno::suppress(records, ascending, threshold, fates);
    }
    const auto removed = static_cast<std::size_t>(std::count(fates.begin(), fates.end(), Fate::kRemoved));
    std::vector<bbox> result;
    result.reserve(records.size() - removed);
    for (auto next = ascending.rbegin(); next != ascending.rend(); ++next) {
        const auto position = static_cast<std::size_t>(*next);
        if (fates[position] != Fate::kRemoved) {
            result.push_back(records[position]);
        }
    }
    return result;
}
