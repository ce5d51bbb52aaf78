// The records left sit in lanes in score order, highest first, so the first
// lane is always the next record kept: there are no fates to look up and the
// kept records come out in the result's order.
#include "plain_pass.h"

#include <cstdint>
#include <memory>

#include "gathered.h"
#include "overlap_kernel.h"
#include "score_order.h"

namespace lumeno {

namespace {

// Fills the lanes with the records, highest score first. `entries` has room
// for two entries a record, for the sort.
void file_in_score_order(const std::vector<bbox>& records, std::uint64_t* entries, Lanes& lanes) {
    const std::size_t count = records.size();
    const std::uint64_t* ascending = sort_by_score(records, entries, entries + count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t position = position_of(ascending[count - 1 - k]);
        lanes.set(k, box_of(records[position]), position);
    }
}

}  // namespace

template <OverlapRule rule>
std::vector<bbox> suppress_plainly(const std::vector<bbox>& records, float threshold) {
    const std::size_t count = records.size();
    Lanes lanes(count);
    {
        const std::unique_ptr<std::uint64_t[]> sort_buffers(new std::uint64_t[2 * count]);
        file_in_score_order(records, sort_buffers.get(), lanes);
    }
    // Lanes [0, next) hold the records kept, [next, end) those left.
    std::size_t end = count;
    std::size_t next = 0;
    for (; next < end; ++next) {
        const Box current{lanes.left()[next], lanes.top()[next], lanes.right()[next], lanes.bottom()[next]};
        end = close_up<rule>(lanes, next + 1, end, current, threshold, [](std::size_t, bool removed) { return !removed; });
    }
    return gathered(records, next, [&lanes](std::size_t k) { return lanes.position(k); });
}

template std::vector<bbox> suppress_plainly<OverlapRule::kOwnArea>(const std::vector<bbox>&, float);
template std::vector<bbox> suppress_plainly<OverlapRule::kUnion>(const std::vector<bbox>&, float);

}  // namespace lumeno
