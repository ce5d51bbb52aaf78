#include "radix_sort.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lumeno {

namespace {

constexpr unsigned kDigitBits = 8;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
constexpr unsigned kMaxDigits = 64 / kDigitBits;

using Histogram = std::array<std::uint32_t, kBuckets>;

struct Digit {
    unsigned shift;
    std::uint64_t mask;

    std::size_t of(std::uint64_t entry) const { return static_cast<std::size_t>(entry >> shift & mask); }
};

// Stable counting scatter. The two halves of the input fill each bucket from
// either end, so two chains of counter updates run side by side.
void scatter(const std::uint64_t* from, std::uint64_t* to, std::size_t count, const Digit& digit,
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
        to[front[digit.of(from[low])]++] = from[low];
        to[--back[digit.of(from[high])]] = from[high];
    }
    if (low < high) {
        to[front[digit.of(from[low])]] = from[low];
    }
}

}  // namespace

std::uint64_t* sort_by_bits(std::uint64_t* entries, std::uint64_t* spare, std::size_t count,
                            unsigned low_bit, unsigned high_bit) {
    std::array<Digit, kMaxDigits> digits{};
    unsigned digit_count = 0;
    for (unsigned shift = low_bit; shift < high_bit; shift += kDigitBits) {
        const unsigned width = std::min(kDigitBits, high_bit - shift);
        digits[digit_count++] = {shift, (std::uint64_t{1} << width) - 1};
    }
    std::array<Histogram, kMaxDigits> histograms{};
    for (std::size_t i = 0; i < count; ++i) {
        for (unsigned d = 0; d < digit_count; ++d) {
            ++histograms[d][digits[d].of(entries[i])];
        }
    }
    for (unsigned d = 0; d < digit_count; ++d) {
        // A digit that every key shares would move nothing.
        if (count == 0 || histograms[d][digits[d].of(entries[0])] == count) {
            continue;
        }
        scatter(entries, spare, count, digits[d], histograms[d]);
        std::swap(entries, spare);
    }
    return entries;
}

}  // namespace lumeno
