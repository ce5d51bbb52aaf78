// Score order: NaN scores first (suppression takes them last), then ascending
// score, equal scores (+0 and -0 included) in ascending position order. A
// stable LSD radix sort over an integer key that orders like the score gives
// that order on every standard library, and is faster than a comparison sort
// at the sizes decoding produces.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "suppression.h"

namespace {

// Four byte-wide digits, least significant first.
constexpr unsigned kDigits = 4;
constexpr std::size_t kBuckets = 256;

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

// Key in the high half, position in the low half.
using Entry = std::uint64_t;
using Histogram = std::array<std::uint32_t, kBuckets>;

std::size_t digit_of(Entry entry, unsigned digit) {
    return static_cast<std::size_t>(entry >> (32 + 8 * digit)) & (kBuckets - 1);
}

// Stable counting scatter. The two halves of the input fill each bucket from
// either end, so two chains of counter updates run side by side.
void scatter_by_digit(const Entry* from, Entry* to, std::size_t count, unsigned digit,
                      const Histogram& sizes) {
    Histogram front;
    Histogram back;
    std::uint32_t offset = 0;
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
        front[bucket] = offset;
        offset += sizes[bucket];
        back[bucket] = offset;
    }
    std::size_t low = 0;
    std::size_t high = count;
    for (; low + 1 < high; ++low) {
        --high;
        to[front[digit_of(from[low], digit)]++] = from[low];
        to[--back[digit_of(from[high], digit)]] = from[high];
    }
    if (low < high) {
        to[front[digit_of(from[low], digit)]] = from[low];
    }
}

}  // namespace

std::vector<int> argsort_byscore(const std::vector<bbox>& records) {
    const std::size_t count = records.size();
    // Both halves are written before they are read.
    const std::unique_ptr<Entry[]> buffers(new Entry[2 * count]);
    Entry* sorted = buffers.get();
    Entry* spare = sorted + count;

    std::array<Histogram, kDigits> histograms{};
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t key = order_key(records[i].score);
        sorted[i] = Entry{key} << 32 | i;
        ++histograms[0][key & 0xFFu];
        ++histograms[1][key >> 8 & 0xFFu];
        ++histograms[2][key >> 16 & 0xFFu];
        ++histograms[3][key >> 24];
    }
    for (unsigned digit = 0; digit < kDigits; ++digit) {
        // A digit that every key shares would move nothing.
        if (count == 0 || histograms[digit][digit_of(sorted[0], digit)] == count) {
            continue;
        }
        scatter_by_digit(sorted, spare, count, digit, histograms[digit]);
        std::swap(sorted, spare);
    }

    std::vector<int> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        order[i] = static_cast<int>(sorted[i] & 0xFFFFFFFFu);
    }
    return order;
}
