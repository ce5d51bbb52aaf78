// Suppression without an index: each kept record sweeps every record left.
// The cheapest form for small sets, and the only one for sets the grid
// cannot prune (a negative threshold, coordinates it cannot index).
#pragma once

#include <cstddef>
#include <vector>

#include "gathered.h"
#include "lumeno/suppression.h"
#include "overlap_kernel.h"
#include "suppress.h"

namespace lumeno {

// Fills the lanes with the records, highest score first; the sort's memory
// is given back before the sweeps.
void file_in_score_order(const std::vector<bbox>& records, Lanes& lanes);

// The kept records or their positions (Result, as gathered.h gives them),
// highest score first, the first `cap` of them, for any records and threshold. The records left sit
// in lanes in score order, highest first, so the first lane is always the
// next record kept: there are no fates to look up and the kept records come
// out in the result's order.
template <OverlapRule rule, typename Result>
Result suppress_plainly(const std::vector<bbox>& records, float threshold, std::size_t cap) {
    const std::size_t count = records.size();
    Lanes lanes(count);
    file_in_score_order(records, lanes);
    // Lanes [0, next) hold the records kept, [next, end) those left.
    std::size_t end = count;
    std::size_t next = 0;
    for (; next < end && next < cap; ++next) {
        const Box current{lanes.left()[next], lanes.top()[next], lanes.right()[next], lanes.bottom()[next]};
        end = close_up<rule>(lanes, next + 1, end, current, threshold, [](std::size_t, bool removed) { return !removed; });
    }
    return gathered<Result>(records, next, [&lanes](std::size_t k) { return lanes.position(k); });
}

}  // namespace lumeno
