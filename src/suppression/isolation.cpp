// Why the pass is exact. Let the threshold t be >= 0 and every coordinate
// finite. A record c removes r only when r's ratio is > t, hence positive,
// which needs a positive raw width fl(fl(R - L) + 1), R = min(c.x2, r.x2),
// L = max(c.x1, r.x1). Rounding is monotone and -1 is exact, so R - L > -1,
// hence c.x2 - r.x1 > -1 and r.x2 - c.x1 > -1. With each record's span
// [low, high] = [min(x1, x2), max(x1, x2)] that gives
//     c.high - r.low > -1  and  r.high - c.low > -1,
// which is symmetric in c and r, and likewise for y. Two records are near
// when both hold on both axes, tested in single precision: a difference that
// exceeds -1 never rounds below it. A record near no other is never removed,
// and removes nothing.
//
// Records that could interact have low ends less than W + 1 apart on each
// axis, W the widest span of the set. With cells of side at least W + 2 (the
// extra unit covers W's rounding), their low corners lie in the same or in
// adjacent cells. The records sorted by cell are walked once; each is
// compared with the rest of its own cell and with the cells after it that
// border it, and a near pair marks both.
#include "isolation.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "radix_sort.h"

namespace {

// Wider spans would make cells too coarse for the rounding argument below.
constexpr float kWidestSpan = 1048576.0f;  // 2^20
// Cells are at least 2^-29 of the largest coordinate, so the scaled
// coordinates stay within +-(2^29 + 1) and, shifted, are positive int32; with
// cells of at most 2^20 + 2 the scaling errs by far less than 1 / cell size,
// so low ends less than a cell apart land in the same or adjacent cells.
constexpr double kCellsPerSide = 536870912.0;  // 2^29
constexpr double kCellShift = 1073741824.0;    // 2^30
// Comparisons allowed, on average, per record: a set that needs more is
// crowded and the pass gives up on it.
constexpr std::size_t kComparisonsPerRecord = 16;
constexpr std::size_t kComparisonsAtFirst = 64;
// Records compared pairwise to judge whether a set is sparse.
constexpr std::size_t kSampleSize = 32;

struct Span {
    float low;
    float high;
};

Span span_of(float a, float b) { return {std::min(a, b), std::max(a, b)}; }

float widest_span(const std::vector<bbox>& records) {
    float widest = 0.0f;
    for (const bbox& r : records) {
        const Span x = span_of(r.x1, r.x2);
        const Span y = span_of(r.y1, r.y2);
        widest = std::max({widest, x.high - x.low, y.high - y.low});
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

// Near, as the argument above defines it.
bool near(const bbox& a, const bbox& b) {
    const Span ax = span_of(a.x1, a.x2);
    const Span ay = span_of(a.y1, a.y2);
    const Span bx = span_of(b.x1, b.x2);
    const Span by = span_of(b.y1, b.y2);
    return bx.high - ax.low >= -1.0f && ax.high - bx.low >= -1.0f && by.high - ay.low >= -1.0f &&
           ay.high - by.low >= -1.0f;
}

// Whether records have, by a sample of evenly spaced ones, less than one near
// record each on average: the sort pays only when many records are isolated.
bool looks_sparse(const std::vector<bbox>& records) {
    const std::size_t stride = std::max<std::size_t>(1, records.size() / kSampleSize);
    std::size_t sampled_pairs = 0;
    std::size_t near_pairs = 0;
    for (std::size_t a = 0; a < records.size(); a += stride) {
        for (std::size_t b = a + stride; b < records.size(); b += stride) {
            ++sampled_pairs;
            near_pairs += near(records[a], records[b]) ? 1 : 0;
        }
    }
    return near_pairs * (records.size() - 1) < sampled_pairs;
}

// Records sorted by the cell of their low corner, row by row; each entry packs
// (row, column) above the record's position. Rows and columns start at 1, so
// that the cells around every record have keys too.
class CellOrder {
public:
    CellOrder(const std::vector<bbox>& records, double cell_size)
        : count_(records.size()),
          entries_(new std::uint64_t[count_]),
          spare_(new std::uint64_t[count_]) {
        const double inverse = 1.0 / cell_size;
        const auto cell = [inverse](float coordinate) {
            return static_cast<std::uint32_t>(static_cast<std::int32_t>(coordinate * inverse + kCellShift));
        };
        // The cells go to the spare buffer first, then packed to the entries.
        std::uint64_t* const cells = spare_.get();
        std::uint32_t first_column = UINT32_MAX, last_column = 0, first_row = UINT32_MAX, last_row = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::uint32_t column = cell(std::min(records[i].x1, records[i].x2));
            const std::uint32_t row = cell(std::min(records[i].y1, records[i].y2));
            cells[i] = std::uint64_t{row} << 32 | column;
            first_column = std::min(first_column, column);
            last_column = std::max(last_column, column);
            first_row = std::min(first_row, row);
            last_row = std::max(last_row, row);
        }
        position_bits_ = bits_for(count_);
        column_bits_ = bits_for(std::uint64_t{last_column - first_column} + 2);
        const unsigned row_bits = bits_for(std::uint64_t{last_row - first_row} + 2);
        if (position_bits_ + column_bits_ + row_bits > 64) {
            entries_.reset();
            return;
        }
        for (std::size_t i = 0; i < count_; ++i) {
            const std::uint64_t row = (cells[i] >> 32) - first_row + 1;
            const std::uint64_t column = (cells[i] & UINT32_MAX) - first_column + 1;
            entries_[i] = (row << column_bits_ | column) << position_bits_ | i;
        }
        if (sort_by_bits(entries_.get(), spare_.get(), count_, position_bits_,
                         position_bits_ + column_bits_ + row_bits) == spare_.get()) {
            std::swap(entries_, spare_);
        }
        // Freed before the spans are gathered, which then take its place.
        spare_.reset();
    }

    bool sorted() const { return entries_ != nullptr; }
    std::size_t size() const { return count_; }
    std::uint64_t cell(std::size_t k) const { return entries_[k] >> position_bits_; }
    std::size_t position(std::size_t k) const {
        return static_cast<std::size_t>(entries_[k] & ((std::uint64_t{1} << position_bits_) - 1));
    }
    // Key of the cell `rows` rows down and `columns` columns across.
    std::uint64_t offset(std::uint64_t cell, std::uint64_t rows, std::int64_t columns) const {
        return (cell + (rows << column_bits_)) + static_cast<std::uint64_t>(columns);
    }
    // First entry from k on whose cell is at or after `cell`.
    std::size_t advance_to(std::size_t k, std::uint64_t cell) const {
        while (k < count_ && this->cell(k) < cell) {
            ++k;
        }
        return k;
    }

private:
    std::size_t count_;
    std::unique_ptr<std::uint64_t[]> entries_;
    std::unique_ptr<std::uint64_t[]> spare_;
    unsigned position_bits_ = 0;
    unsigned column_bits_ = 0;
};

// The spans in cell order, so that the comparisons read memory in sequence.
class SortedSpans {
public:
    SortedSpans(const std::vector<bbox>& records, const CellOrder& order)
        : floats_(new float[4 * order.size()]),
          low_x_(floats_.get()),
          high_x_(low_x_ + order.size()),
          low_y_(high_x_ + order.size()),
          high_y_(low_y_ + order.size()) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            const bbox& r = records[order.position(k)];
            const Span x = span_of(r.x1, r.x2);
            const Span y = span_of(r.y1, r.y2);
            low_x_[k] = x.low;
            high_x_[k] = x.high;
            low_y_[k] = y.low;
            high_y_[k] = y.high;
        }
    }

    bool near(std::size_t a, std::size_t b) const {
        return high_x_[b] - low_x_[a] >= -1.0f && high_x_[a] - low_x_[b] >= -1.0f &&
               high_y_[b] - low_y_[a] >= -1.0f && high_y_[a] - low_y_[b] >= -1.0f;
    }

private:
    std::unique_ptr<float[]> floats_;
    float* low_x_;
    float* high_x_;
    float* low_y_;
    float* high_y_;
};

// Marks, in cell order, every record that is near another; false when the
// set turns out too crowded to finish.
bool mark_crowded(const CellOrder& order, const SortedSpans& spans, std::vector<bool>& crowded) {
    // Entries up to `end` lie in this cell or the next in its row; [below,
    // below_end) in the three bordering cells of the next row. Walked in cell
    // order, every bound only moves forward.
    std::size_t end = 0;
    std::size_t below = 0;
    std::size_t below_end = 0;
    // Each record adds to the allowance, so a crowded set is given up after
    // its first few records.
    std::size_t allowance = kComparisonsAtFirst;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::uint64_t cell = order.cell(k);
        if (k == 0 || cell != order.cell(k - 1)) {
            end = order.advance_to(std::max(end, k), order.offset(cell, 0, 2));
            below = order.advance_to(below, order.offset(cell, 1, -1));
            below_end = order.advance_to(std::max(below_end, below), order.offset(cell, 1, 2));
        }
        const std::size_t comparisons = (end - k - 1) + (below_end - below);
        if (comparisons > allowance) {
            return false;
        }
        allowance += kComparisonsPerRecord - comparisons;
        const auto compare = [&](std::size_t other) {
            if (spans.near(k, other)) {
                crowded[k] = true;
                crowded[other] = true;
            }
        };
        for (std::size_t other = k + 1; other < end; ++other) {
            compare(other);
        }
        for (std::size_t other = below; other < below_end; ++other) {
            compare(other);
        }
    }
    return true;
}

}  // namespace

void keep_isolated(const std::vector<bbox>& records, double largest_magnitude, std::vector<Fate>& fates) {
    const float widest = widest_span(records);
    if (!(widest <= kWidestSpan) || !looks_sparse(records)) {
        return;
    }
    const CellOrder order(records, std::max(static_cast<double>(widest) + 2.0,
                                            (largest_magnitude + 2.0) / kCellsPerSide));
    if (!order.sorted()) {
        return;
    }
    std::vector<bool> crowded(order.size(), false);
    if (!mark_crowded(order, SortedSpans(records, order), crowded)) {
        return;
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (!crowded[k]) {
            fates[order.position(k)] = kKept;
        }
    }
}
