// Score order: NaN scores first (suppression takes them last), then ascending
// score, equal scores (+0 and -0 included) in ascending position order. A
// stable LSD radix sort over an integer key that orders like the score gives
// that order on every standard library, and is faster than a comparison sort
// at the sizes decoding produces.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "radix_sort.h"
#include "lumeno/suppression.h"

namespace lumeno {

namespace {

// Larger score, larger key. Every number's key is above 0, which is NaN's.
std::uint32_t order_key(float score) {
    if (std::isnan(score)) {
        return 0;
    }
    const float folded = score == 0.0f ? 0.0f : score;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &folded, sizeof bits);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

}  // namespace

}  // namespace lumeno

std::vector<int> argsort_byscore(const std::vector<bbox>& records) {
    const std::size_t count = records.size();
    // Key in the high half, position in the low half. Both buffers are
    // written before they are read.
    const std::unique_ptr<std::uint64_t[]> buffers(new std::uint64_t[2 * count]);
    for (std::size_t i = 0; i < count; ++i) {
        buffers[i] = std::uint64_t{lumeno::order_key(records[i].score)} << 32 | i;
    }
    const std::uint64_t* sorted = lumeno::sort_by_bits(buffers.get(), buffers.get() + count, count, 32, 64);

    std::vector<int> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        order[i] = static_cast<int>(sorted[i] & 0xFFFFFFFFu);
    }
    return order;
}
