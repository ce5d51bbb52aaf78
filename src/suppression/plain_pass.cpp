// The records left sit in lanes in score order, highest first, so the first
// lane is always the next record kept: there are no fates to look up and the
// kept records come out in the result's order.
#include "plain_pass.h"

#include <cstdint>

#include "gathered.h"
#include "overlap_kernel.h"
#include "score_order.h"

namespace lumeno {

namespace {

// Fills the lanes with the records, highest score first; the sort's memory
// is given back before the sweeps.
void file_in_score_order(const std::vector<bbox>& records, Lanes& lanes) {
    const ScoreOrder sorted(records);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const std::size_t position = sorted.position_from_top(k);
        lanes.set(k, box_of(records[position]), position);
    }
}

template <OverlapRule rule, typename Result>
Result suppress_plainly_by(const std::vector<bbox>& records, float threshold, std::size_t cap) {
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

}  // namespace

// A dispatch of its own keeps the loop in this file, apart from the indexed
// form: compiled beside it in nms.cpp, GCC made it 15% slower on 100 records.
template <typename Result>
Result suppress_plainly(const std::vector<bbox>& records, float threshold, OverlapRule rule, std::size_t cap) {
    return with_overlap_rule(
        rule, [&](auto known) { return suppress_plainly_by<known.value, Result>(records, threshold, cap); });
}

template std::vector<bbox> suppress_plainly(const std::vector<bbox>&, float, OverlapRule, std::size_t);
template std::vector<int> suppress_plainly(const std::vector<bbox>&, float, OverlapRule, std::size_t);

}  // namespace lumeno
