#include "radix_sort.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace lumeno {

namespace {

// Large sorts take up to eleven bits a digit: three scatter passes instead
// of four for the 32-bit score keys and the cell keys of a full tensor, while
// a pass's counters still fit in the first-level cache. Below a few thousand
// entries the counters of wide digits cost more than the pass they save.
constexpr unsigned kDigitBits = 8;
constexpr unsigned kWideDigitBits = 11;
constexpr std::size_t kWideDigitsFrom = 4096;
constexpr unsigned kMaxDigits = (64 + kDigitBits - 1) / kDigitBits;

// One counter a bucket of a digit.
using Histogram = std::uint32_t*;

struct Digit {
    unsigned shift;
    std::uint64_t mask;

    std::size_t of(std::uint64_t entry) const { return static_cast<std::size_t>(entry >> shift & mask); }
    std::size_t buckets() const { return static_cast<std::size_t>(mask) + 1; }
};

// Stable counting scatter. The two halves of the input fill each bucket from
// either end, so two chains of counter updates run side by side. The bucket
// sizes become the front ends; `back` has room for the back ends.
void scatter(const std::uint64_t* from, std::uint64_t* to, std::size_t count, const Digit& digit,
             Histogram sizes, Histogram back) {
    const Histogram front = sizes;
    std::uint32_t offset = 0;
    for (std::size_t bucket = 0; bucket < digit.buckets(); ++bucket) {
        const std::uint32_t size = sizes[bucket];
        front[bucket] = offset;
        offset += size;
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

// Counts every digit in one read of the entries. A constant digit count lets
// the compiler unroll the inner loop, where a variable one costs a branch per
// digit and entry; the table holds one instance for each count.
template <unsigned kDigits>
void count_digits(const std::uint64_t* entries, std::size_t count, const Digit* digits, const Histogram* histograms) {
    for (std::size_t i = 0; i < count; ++i) {
        for (unsigned d = 0; d < kDigits; ++d) {
            ++histograms[d][digits[d].of(entries[i])];
        }
    }
}

using DigitCounter = void (*)(const std::uint64_t*, std::size_t, const Digit*, const Histogram*);

template <std::size_t... kLess>
constexpr std::array<DigitCounter, sizeof...(kLess)> digit_counters(std::index_sequence<kLess...>) {
    return {count_digits<kLess + 1>...};
}

// Entry d counts d + 1 digits.
constexpr auto kDigitCounters = digit_counters(std::make_index_sequence<kMaxDigits>());

}  // namespace

std::uint64_t* sort_by_bits(std::uint64_t* entries, std::uint64_t* spare, std::size_t count,
                            unsigned low_bit, unsigned high_bit) {
    std::array<Digit, kMaxDigits> digits{};
    unsigned digit_count = 0;
    // The bits shared out evenly: 28 bits sort as 10, 9 and 9.
    const unsigned widest = count < kWideDigitsFrom ? kDigitBits : kWideDigitBits;
    const unsigned needed = (high_bit - low_bit + widest - 1) / widest;
    for (unsigned shift = low_bit; shift < high_bit; ++digit_count) {
        const unsigned width = (high_bit - shift + (needed - digit_count) - 1) / (needed - digit_count);
        digits[digit_count] = {shift, (std::uint64_t{1} << width) - 1};
        shift += width;
    }
    // The counters live on the heap: on the stack they would take up to 80 KB,
    // more than some threads an app calls from have. One more histogram holds
    // the back ends of each scatter.
    const std::size_t buckets = std::size_t{1} << widest;
    const std::unique_ptr<std::uint32_t[]> counters(new std::uint32_t[(digit_count + 1) * buckets]);
    std::array<Histogram, kMaxDigits> histograms{};
    for (unsigned d = 0; d < digit_count; ++d) {
        histograms[d] = counters.get() + d * buckets;
        std::fill_n(histograms[d], digits[d].buckets(), 0u);
    }
    const Histogram back = counters.get() + digit_count * buckets;
    if (digit_count > 0) {
        kDigitCounters[digit_count - 1](entries, count, digits.data(), histograms.data());
    }
    for (unsigned d = 0; d < digit_count; ++d) {
        // A digit that every key shares would move nothing.
        if (count == 0 || histograms[d][digits[d].of(entries[0])] == count) {
            continue;
        }
        scatter(entries, spare, count, digits[d], histograms[d], back);
        std::swap(entries, spare);
    }
    return entries;
}

}  // namespace lumeno
