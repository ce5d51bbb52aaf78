// Why the pass is exact, by (c) of "How far a removal reaches" in
// overlap_kernel.h: a record c can remove r only when, on both axes,
//     c.high - r.low > -1  and  r.high - c.low > -1,
// which is symmetric in c and r. Two records are near when both hold on both
// axes, tested in single precision: a difference that exceeds -1 never rounds
// below it. A record near no other is never removed, and removes nothing.
//
// Records that could interact have low ends less than W + 1 apart on each
// axis, W the widest span of the set. With cells of side at least W + 2 (the
// extra unit covers W's rounding), their low corners lie in the same or in
// adjacent cells: spans of at most 2^20 keep cells small enough that scaling
// errs by far less than the unit's share of a cell. The records sorted by
// cell are walked once; each is compared with the rest of its own cell and
// with the cells after it that border it, and a near pair marks both.
#include "isolation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "cells.h"
#include "radix_sort.h"

namespace lumeno {

namespace {

constexpr float kWidestSpan = 1048576.0f;  // 2^20
// Comparisons allowed, on average, per record: a set that needs more is
// crowded and the pass gives up on it.
constexpr std::size_t kComparisonsPerRecord = 16;
constexpr std::size_t kComparisonsAtFirst = 64;
// Records compared pairwise to judge whether a set is sparse. A large set
// that fails the sample pays a full pass before it gives up, so it gets a
// sample big enough to expect several near pairs among records with a few
// near partners each.
constexpr std::size_t kSampleSize = 32;
constexpr std::size_t kLargeSampleSize = 64;
constexpr std::size_t kLargeSetFrom = 4096;

struct Span {
    float low;
    float high;
};

struct Extent {
    Span x;
    Span y;
};

Extent extent_of(const bbox& r) {
    return {{std::min(r.x1, r.x2), std::max(r.x1, r.x2)}, {std::min(r.y1, r.y2), std::max(r.y1, r.y2)}};
}

// All four tests, without branches: in a sparse set the neighbours of a cell
// pass some tests and fail others in no pattern the branch predictor learns.
bool near(const Extent& a, const Extent& b) {
    const unsigned passed = static_cast<unsigned>(b.x.high - a.x.low >= -1.0f) +
                            static_cast<unsigned>(a.x.high - b.x.low >= -1.0f) +
                            static_cast<unsigned>(b.y.high - a.y.low >= -1.0f) +
                            static_cast<unsigned>(a.y.high - b.y.low >= -1.0f);
    return passed == 4;
}

// Whether records have, by a sample of evenly spaced ones, less than one near
// record each on average: the sort pays only when many records are isolated.
// Crowded sets, as detectors give, show it after a few rows of the sample.
bool looks_sparse(const std::vector<bbox>& records) {
    const std::size_t sample_size = records.size() < kLargeSetFrom ? kSampleSize : kLargeSampleSize;
    const std::size_t stride = std::max<std::size_t>(1, records.size() / sample_size);
    Extent sample[kLargeSampleSize];
    std::size_t size = 0;
    for (std::size_t i = 0; i < records.size() && size < sample_size; i += stride) {
        sample[size++] = extent_of(records[i]);
    }
    const std::size_t sampled_pairs = size * (size - 1) / 2;
    std::size_t near_pairs = 0;
    for (std::size_t a = 0; a < size; ++a) {
        for (std::size_t b = a + 1; b < size; ++b) {
            near_pairs += near(sample[a], sample[b]) ? 1 : 0;
        }
        if (near_pairs * (records.size() - 1) >= sampled_pairs) {
            return false;
        }
    }
    // The check above ran after every row, the last one included.
    return true;
}

// The largest |x2 - x1| or |y2 - y1|: worked out here, not in the survey,
// because only sparse sets need it.
float widest_span_of(const std::vector<bbox>& records) {
    float widest = 0.0f;
    for (const bbox& r : records) {
        widest = std::max(widest, std::max(std::fabs(r.x2 - r.x1), std::fabs(r.y2 - r.y1)));
    }
    return widest;
}

unsigned bits_for(std::uint64_t value) {
    unsigned bits = 0;
    while (bits < 64 && (value >> bits) != 0) {
        ++bits;
    }
    return bits;
}

// The pass's working memory, one block: two entry buffers for the cell sort,
// a word for the end marker, then the extents.
class Workspace {
public:
    explicit Workspace(std::size_t count)
        : count_(count), words_(new std::uint64_t[2 * count + 1 + count * kWordsPerExtent]) {}

    std::uint64_t* entries() { return words_.get(); }
    std::uint64_t* spare() { return words_.get() + count_; }
    // Extents kept in the words' bytes.
    unsigned char* extent_bytes() { return reinterpret_cast<unsigned char*>(words_.get() + 2 * count_ + 1); }

private:
    static constexpr std::size_t kWordsPerExtent = sizeof(Extent) / sizeof(std::uint64_t);
    static_assert(sizeof(Extent) % sizeof(std::uint64_t) == 0, "extents fill whole words");

    std::size_t count_;
    std::unique_ptr<std::uint64_t[]> words_;
};

// Records sorted by the cell of their low corner, row by row; each entry packs
// (row, column) above the record's position. Rows and columns start at 1, so
// that the cells around every record have keys too, and an end marker above
// every key follows the last entry.
class CellOrder {
public:
    // Every low corner lies within [-largest, largest], so the cells of those
    // bounds bound the columns and rows, and each entry is packed as soon as
    // its cell is known.
    CellOrder(const std::vector<bbox>& records, double cell_size, double largest, Workspace& workspace)
        : count_(records.size()) {
        const double inverse = 1.0 / cell_size;
        const auto first = static_cast<std::uint32_t>(cell_of(-largest, inverse));
        const auto last = static_cast<std::uint32_t>(cell_of(largest, inverse));
        position_bits_ = bits_for(count_);
        column_bits_ = bits_for(std::uint64_t{last - first} + 2);
        const unsigned key_bits = position_bits_ + 2 * column_bits_;
        // Strictly fewer than 64 bits, so that the end marker's cell lies above them all.
        if (key_bits >= 64) {
            return;
        }
        std::uint64_t* const entries = workspace.entries();
        for (std::size_t i = 0; i < count_; ++i) {
            const Extent e = extent_of(records[i]);
            const std::uint64_t column = static_cast<std::uint32_t>(cell_of(e.x.low, inverse)) - first + 1;
            const std::uint64_t row = static_cast<std::uint32_t>(cell_of(e.y.low, inverse)) - first + 1;
            entries[i] = (row << column_bits_ | column) << position_bits_ | i;
        }
        sorted_ = sort_by_bits(entries, workspace.spare(), count_, position_bits_, key_bits);
        sorted_[count_] = UINT64_MAX;
    }

    bool sorted() const { return sorted_ != nullptr; }
    std::size_t size() const { return count_; }
    // The end marker's cell, at count, lies above every other.
    std::uint64_t cell(std::size_t k) const { return sorted_[k] >> position_bits_; }
    std::size_t position(std::size_t k) const {
        return static_cast<std::size_t>(sorted_[k] & ((std::uint64_t{1} << position_bits_) - 1));
    }
    // Key of the cell `rows` rows down and `columns` columns across.
    std::uint64_t offset(std::uint64_t cell, std::uint64_t rows, std::int64_t columns) const {
        return (cell + (rows << column_bits_)) + static_cast<std::uint64_t>(columns);
    }

private:
    std::size_t count_;
    std::uint64_t* sorted_ = nullptr;
    unsigned position_bits_ = 0;
    unsigned column_bits_ = 0;
};

// The extents in cell order, so that the comparisons read memory in sequence.
class SortedExtents {
public:
    SortedExtents(const std::vector<bbox>& records, const CellOrder& order, unsigned char* bytes)
        : bytes_(bytes) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            const Extent e = extent_of(records[order.position(k)]);
            std::memcpy(bytes_ + k * sizeof(Extent), &e, sizeof e);
        }
    }

    Extent operator[](std::size_t k) const {
        Extent e;
        std::memcpy(&e, bytes_ + k * sizeof(Extent), sizeof e);
        return e;
    }

private:
    unsigned char* bytes_;
};

// Marks, in cell order, every record that is near another; false when the
// set turns out too crowded to finish. Each record is compared with the rest
// of its own cell and the next in its row, then with the three bordering
// cells of the next row, whose first entry only moves forward.
bool mark_crowded(const CellOrder& order, const SortedExtents& extents, std::vector<unsigned char>& crowded) {
    std::size_t below = 0;
    // Each record adds to the allowance, so a crowded set is given up after
    // its first few records.
    std::size_t allowance = kComparisonsAtFirst;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::uint64_t cell = order.cell(k);
        const std::uint64_t first_below = order.offset(cell, 1, -1);
        while (order.cell(below) < first_below) {
            ++below;
        }
        const Extent extent = extents[k];
        std::size_t comparisons = 0;
        for (const auto& [first, last_cell] : {std::pair{k + 1, order.offset(cell, 0, 1)},
                                               std::pair{below, order.offset(cell, 1, 1)}}) {
            std::size_t other = first;
            for (; order.cell(other) <= last_cell; ++other) {
                if (near(extent, extents[other])) {
                    crowded[k] = 1;
                    crowded[other] = 1;
                }
            }
            comparisons += other - first;
        }
        if (comparisons > allowance) {
            return false;
        }
        allowance += kComparisonsPerRecord - comparisons;
    }
    return true;
}

}  // namespace

std::size_t keep_isolated(const std::vector<bbox>& records, double largest_magnitude, std::vector<Fate>& fates) {
    if (!looks_sparse(records)) {
        return 0;
    }
    const float widest_span = widest_span_of(records);
    if (!(widest_span <= kWidestSpan)) {
        return 0;
    }
    Workspace workspace(records.size());
    const CellOrder order(records,
                          std::max(static_cast<double>(widest_span) + 2.0, smallest_cell_size(largest_magnitude)),
                          largest_magnitude, workspace);
    if (!order.sorted()) {
        return 0;
    }
    std::vector<unsigned char> crowded(order.size(), 0);
    if (!mark_crowded(order, SortedExtents(records, order, workspace.extent_bytes()), crowded)) {
        return 0;
    }
    const auto kept = static_cast<std::size_t>(std::count(crowded.begin(), crowded.end(), 0));
    if (kept == records.size()) {
        return kept;
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (crowded[k] == 0) {
            fates[order.position(k)] = Fate::kKept;
        }
    }
    return kept;
}

}  // namespace lumeno
