// Score order: NaN scores first (suppression takes them last), then ascending
// score, equal scores (+0 and -0 included) in ascending position order. A
// stable LSD radix sort over an integer key that orders like the score gives
// that order on every standard library, and is faster than a comparison sort
// at the sizes decoding produces.
#include "score_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "radix_sort.h"

namespace lumeno {

namespace {

// Up to this many records a comparison sort of the entries beats the radix
// sort, whose histograms cost the same for few records as for many. The
// positions make all entries distinct, so it gives the same order.
constexpr std::size_t kComparisonSortLimit = 256;

}  // namespace

std::uint32_t score_key(float score) {
    if (std::isnan(score)) {
        return 0;
    }
    const float folded = score == 0.0f ? 0.0f : score;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &folded, sizeof bits);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

ScoreOrder::ScoreOrder(const std::vector<bbox>& records)
    : count_(records.size()), buffers_(new std::uint64_t[2 * records.size()]), ascending_(buffers_.get()) {
    std::uint64_t* const entries = buffers_.get();
    for (std::size_t i = 0; i < count_; ++i) {
        entries[i] = std::uint64_t{score_key(records[i].score)} << 32 | i;
    }
    if (count_ <= kComparisonSortLimit) {
        std::sort(entries, entries + count_);
    } else {
        ascending_ = sort_by_bits(entries, entries + count_, count_, 32, 64);
    }
}

}  // namespace lumeno

std::vector<int> argsort_byscore(const std::vector<bbox>& records) {
    const lumeno::ScoreOrder sorted(records);
    std::vector<int> order(records.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(sorted.position(i));
    }
    return order;
}
