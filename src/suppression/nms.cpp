// Suppression in place. The records are filed once into columns; each kept
// record, highest score first, compares the records left with an overlap
// kernel that GCC vectorises, and the survivors close up in place. Every step
// keeps the element rules of the column primitives. When the threshold and
// the coordinates allow it, the columns are split by grid cell so that a kept
// record only compares the records it could remove at all, and records that
// no other comes near are kept before any of this and never filed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "cells.h"
#include "isolation.h"
#include "suppression.h"

namespace {

// Block width of the overlap kernel: a constant trip count lets GCC's -O2
// cost model vectorise it (two SSE or NEON registers per column).
constexpr std::size_t kLanes = 8;
constexpr std::uint32_t kLaneBit[kLanes] = {1, 2, 4, 8, 16, 32, 64, 128};

struct Box {
    float left;
    float top;
    float right;
    float bottom;
};

Box box_of(const bbox& record) { return {record.x1, record.y1, record.x2, record.y2}; }

// Inclusive extent, (high - low) + 1, rounded twice as in ComputeArea.
float extent_term(float low, float high) { return (high - low) + 1.0f; }

bool has_positive_extents(const Box& box) {
    return extent_term(box.left, box.right) > 0.0f && extent_term(box.top, box.bottom) > 0.0f;
}

// Box columns and each record's position in the input. The lanes are written
// before they are read, so they start uninitialised; one block of padding,
// zeroed, lets the kernel read a whole block anywhere.
class Lanes {
public:
    explicit Lanes(std::size_t size)
        : floats_(new float[4 * (size + kLanes)]),
          positions_(new std::uint32_t[size + kLanes]),
          left_(floats_.get()),
          top_(left_ + size + kLanes),
          right_(top_ + size + kLanes),
          bottom_(right_ + size + kLanes) {
        for (float* column : {left_, top_, right_, bottom_}) {
            std::fill_n(column + size, kLanes, 0.0f);
        }
        std::fill_n(positions_.get() + size, kLanes, 0u);
    }

    const float* left() const { return left_; }
    const float* top() const { return top_; }
    const float* right() const { return right_; }
    const float* bottom() const { return bottom_; }
    std::size_t position(std::size_t i) const { return positions_[i]; }

    void set(std::size_t i, const Box& box, std::size_t position) {
        left_[i] = box.left;
        top_[i] = box.top;
        right_[i] = box.right;
        bottom_[i] = box.bottom;
        positions_[i] = static_cast<std::uint32_t>(position);
    }

    void move(std::size_t from, std::size_t to) {
        left_[to] = left_[from];
        top_[to] = top_[from];
        right_[to] = right_[from];
        bottom_[to] = bottom_[from];
        positions_[to] = positions_[from];
    }

private:
    std::unique_ptr<float[]> floats_;
    std::unique_ptr<std::uint32_t[]> positions_;
    float* left_;
    float* top_;
    float* right_;
    float* bottom_;
};

// Bit l is set when `current` removes the record in lane first + l. The
// steps are those of the primitives: Maximum/Minimum clip with ordered
// comparisons (a NaN element stays, an equal one keeps its signed zero), the
// +1 extents are clamped at +0 keeping NaN, the intersection is divided by the
// record's own area, formed as ComputeArea forms it, and compared strictly;
// each step is one single-precision operation. The area is recomputed rather
// than stored: four columns take less memory than five, and the kernel has
// arithmetic to spare.
std::uint32_t removal_mask(const Lanes& lanes, std::size_t first, const Box& current,
                           float threshold) {
    const float* left = lanes.left() + first;
    const float* top = lanes.top() + first;
    const float* right = lanes.right() + first;
    const float* bottom = lanes.bottom() + first;
    std::uint32_t mask = 0;
    for (std::size_t l = 0; l < kLanes; ++l) {
        const float clipped_left = left[l] < current.left ? current.left : left[l];
        const float clipped_top = top[l] < current.top ? current.top : top[l];
        const float clipped_right = right[l] > current.right ? current.right : right[l];
        const float clipped_bottom = bottom[l] > current.bottom ? current.bottom : bottom[l];
        const float raw_width = (clipped_right - clipped_left) + 1.0f;
        const float raw_height = (clipped_bottom - clipped_top) + 1.0f;
        const float width = raw_width < 0.0f ? 0.0f : raw_width;
        const float height = raw_height < 0.0f ? 0.0f : raw_height;
        const float area = extent_term(left[l], right[l]) * extent_term(top[l], bottom[l]);
        mask |= (width * height) / area > threshold ? kLaneBit[l] : 0u;
    }
    return mask;
}

// Why the pruning is exact. Let the threshold t be >= 0 (not NaN) and every
// coordinate finite, at most 2^40 in magnitude. A kept record c removes r only
// when r's ratio is > t, hence positive, which needs a positive raw width
// fl(fl(R - L) + 1), R = min(c.x2, r.x2), L = max(c.x1, r.x1), and likewise a
// positive raw height. Rounding is monotone, so:
//  - the raw width is at most c's own width term: a kept record whose own
//    term is not positive removes nothing;
//  - R - L > -1 exactly, so with r's span [lo, hi] = [min(r.x1, r.x2),
//    max(r.x1, r.x2)]: hi > c.x1 - 1 and lo < c.x2 + 1.
// r is filed under the cells of [lo, max(lo, hi - G)] (G the cell size) and
// c visits the cells of [c.x1 - G - 2, c.x2 + 1.5]; by the above these two
// intervals meet (the double roundings stay below 2^-10 at these magnitudes).
// The same holds for y. The cell map is monotone, so intervals that meet
// share a cell: c visits every record it could remove, and the kernel then
// decides with the exact rules.
constexpr double kReachBelow = 2.0;
constexpr double kReachAbove = 1.5;

// Magnitude as ordered bits: NaN and infinities lie above every finite value.
std::uint32_t magnitude_bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits & 0x7FFFFFFFu;
}

struct Survey {
    bool indexable;
    double largest_magnitude;
    double extent_squares;  // sum over the records of both extent terms squared
    float widest_span;      // the largest |x2 - x1| or |y2 - y1|
};

Survey survey(const std::vector<bbox>& records) {
    std::uint32_t largest = 0;
    double extent_squares = 0.0;
    float widest = 0.0f;
    for (const bbox& r : records) {
        const std::uint32_t x = std::max(magnitude_bits(r.x1), magnitude_bits(r.x2));
        const std::uint32_t y = std::max(magnitude_bits(r.y1), magnitude_bits(r.y2));
        largest = std::max(largest, std::max(x, y));
        const double width = extent_term(r.x1, r.x2);
        const double height = extent_term(r.y1, r.y2);
        extent_squares += width * width + height * height;
        widest = std::max({widest, std::fabs(r.x2 - r.x1), std::fabs(r.y2 - r.y1)});
    }
    float magnitude = 0.0f;
    std::memcpy(&magnitude, &largest, sizeof magnitude);
    return {magnitude <= kLargestIndexed, magnitude, extent_squares, widest};
}

struct CellRange {
    std::int32_t first_x;
    std::int32_t last_x;
    std::int32_t first_y;
    std::int32_t last_y;

    std::size_t cells() const {
        return static_cast<std::size_t>(last_x - first_x + 1) *
               static_cast<std::size_t>(last_y - first_y + 1);
    }
};

// Square cells of side G, the root mean square over the records of
// sqrt(width term^2 + height term^2), and at least 1. A record whose larger
// span is m is filed under at most (m/G + 1)^2 cells, and a span exceeds its
// term by at most 1, so with G >= 1 the lanes number about 10n at most,
// however the sizes are spread. Without the floor, records whose terms are
// all 0 (spans of 1) would get cells of almost no size, and so billions each.
class Grid {
public:
    Grid(const Survey& survey, std::size_t records)
        : size_(std::max({std::sqrt(survey.extent_squares / static_cast<double>(records)), 1.0,
                          (survey.largest_magnitude + kReachBelow) / kCellsPerSide})),
          inverse_(1.0 / size_) {}

    CellRange filing_of(const Box& box) const {
        const float low_x = std::min(box.left, box.right);
        const float low_y = std::min(box.top, box.bottom);
        const double high_x = std::max(box.left, box.right);
        const double high_y = std::max(box.top, box.bottom);
        return {cell(low_x), cell(std::max<double>(low_x, high_x - size_)), cell(low_y),
                cell(std::max<double>(low_y, high_y - size_))};
    }

    CellRange reach_of(const Box& box) const {
        const double below = size_ + kReachBelow;
        return {cell(box.left - below), cell(box.right + kReachAbove), cell(box.top - below),
                cell(box.bottom + kReachAbove)};
    }

private:
    std::int32_t cell(double coordinate) const { return cell_of(coordinate, inverse_); }

    double size_;
    double inverse_;
};

// A power of two, a bucket for about every fourth record.
std::size_t bucket_count_for(std::size_t records) {
    std::size_t buckets = 16;
    while (buckets < records / 4) {
        buckets *= 2;
    }
    return buckets;
}

// Records filed by grid cell, hashed into buckets of contiguous lanes; a
// bucket may hold several cells, which costs comparisons but never a
// removal. Without pruning there is one bucket holding every record, which
// every kept record sweeps.
class CandidateIndex {
public:
    CandidateIndex(const std::vector<bbox>& records, const std::vector<Fate>& fates,
                   const Survey& survey, bool pruning)
        : pruning_(pruning),
          grid_(survey, records.size()),
          bucket_mask_(pruning ? bucket_count_for(records.size()) - 1 : 0),
          first_(bucket_mask_ + 2, 0),
          end_(bucket_mask_ + 1, 0),
          homes_(records.size()),
          lanes_(count_entries(records, fates)) {
        std::size_t* const ends = end_.data();
        const std::uint32_t* const homes = homes_.data();
        for (std::size_t position = 0; position < records.size(); ++position) {
            if (fates[position] != kPending) {
                continue;
            }
            const Box box = box_of(records[position]);
            const auto file = [&](std::size_t bucket) { lanes_.set(ends[bucket]++, box, position); };
            if (homes[position] != kSpread) {
                file(homes[position]);
            } else {
                for_each_bucket(filing_of(box), file);
            }
        }
    }

    // Sweeps the buckets that `current` reaches: marks the records it removes
    // and drops them and those already gone from the lanes.
    void remove_reached(const Box& current, float threshold, std::vector<Fate>& fates) {
        const auto sweep_bucket = [&](std::size_t bucket) {
            end_[bucket] = sweep(first_[bucket], end_[bucket], current, threshold, fates);
        };
        if (!pruning_) {
            sweep_bucket(0);
            return;
        }
        if (!has_positive_extents(current)) {
            return;
        }
        const CellRange reach = grid_.reach_of(current);
        if (reach.cells() > bucket_mask_) {
            for (std::size_t bucket = 0; bucket <= bucket_mask_; ++bucket) {
                sweep_bucket(bucket);
            }
        } else {
            for_each_bucket(reach, sweep_bucket);
        }
    }

private:
    // Home of a record filed under more than one cell.
    static constexpr std::uint32_t kSpread = 0xFFFFFFFFu;

    CellRange filing_of(const Box& box) const {
        return pruning_ ? grid_.filing_of(box) : CellRange{0, 0, 0, 0};
    }

    // Sets every bucket's bounds and the home bucket of each record still
    // pending; returns the number of lanes. Records already kept are left
    // out: nothing can remove them.
    std::size_t count_entries(const std::vector<bbox>& records, const std::vector<Fate>& fates) {
        std::size_t* const counts = first_.data() + 1;
        for (std::size_t position = 0; position < records.size(); ++position) {
            if (fates[position] != kPending) {
                continue;
            }
            const CellRange range = filing_of(box_of(records[position]));
            if (range.cells() == 1) {
                const std::size_t home = bucket_of(range.first_x, range.first_y);
                homes_[position] = static_cast<std::uint32_t>(home);
                ++counts[home];
            } else {
                homes_[position] = kSpread;
                for_each_bucket(range, [counts](std::size_t bucket) { ++counts[bucket]; });
            }
        }
        for (std::size_t bucket = 0; bucket <= bucket_mask_; ++bucket) {
            first_[bucket + 1] += first_[bucket];
            end_[bucket] = first_[bucket];
        }
        return first_[bucket_mask_ + 1];
    }

    template <typename Visit>
    void for_each_bucket(const CellRange& range, Visit visit) const {
        for (std::int32_t y = range.first_y; y <= range.last_y; ++y) {
            for (std::int32_t x = range.first_x; x <= range.last_x; ++x) {
                visit(bucket_of(x, y));
            }
        }
    }

    std::size_t bucket_of(std::int32_t x, std::int32_t y) const {
        const std::uint32_t hash =
            static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
        return (hash ^ hash >> 16) & bucket_mask_;
    }

    // Closes up the lanes [first, end) over the records still left. A block
    // that loses nothing and has nothing to close up stays as it is: records
    // kept or removed meanwhile stay in it until a later sweep drops them.
    std::size_t sweep(std::size_t first, std::size_t end, const Box& current, float threshold,
                      std::vector<Fate>& fates) {
        std::size_t to = first;
        for (std::size_t block = first; block < end; block += kLanes) {
            const std::uint32_t removed = removal_mask(lanes_, block, current, threshold);
            const std::size_t width = std::min(kLanes, end - block);
            if (removed == 0 && to == block) {
                to += width;
                continue;
            }
            for (std::size_t l = 0; l < width; ++l) {
                Fate& fate = fates[lanes_.position(block + l)];
                if (fate != kPending) {
                    continue;
                }
                if ((removed & kLaneBit[l]) != 0) {
                    fate = kRemoved;
                } else {
                    lanes_.move(block + l, to++);
                }
            }
        }
        return to;
    }

    bool pruning_;
    Grid grid_;
    std::size_t bucket_mask_;
    std::vector<std::size_t> first_;
    std::vector<std::size_t> end_;
    std::vector<std::uint32_t> homes_;
    Lanes lanes_;
};

// Keeps, highest score first, each record still pending and marks the
// records it removes.
void suppress(const std::vector<bbox>& records, const std::vector<int>& ascending, float threshold,
              std::vector<Fate>& fates) {
    const Survey layout = survey(records);
    const bool pruning = threshold >= 0.0f && layout.indexable;
    if (pruning) {
        keep_isolated(records, layout.largest_magnitude, layout.widest_span, fates);
    }
    CandidateIndex index(records, fates, layout, pruning);
    for (auto next = ascending.rbegin(); next != ascending.rend(); ++next) {
        const auto position = static_cast<std::size_t>(*next);
        if (fates[position] == kPending) {
            fates[position] = kKept;
            index.remove_reached(box_of(records[position]), threshold, fates);
        }
    }
}

}  // namespace

std::vector<bbox> nms(const std::vector<bbox>& records, const float& threshold) {
    if (records.empty()) {
        return {};
    }
    const std::vector<int> ascending = argsort_byscore(records);
    std::vector<Fate> fates(records.size(), kPending);
    // No ratio is greater than NaN: then every record is kept, and the
    // quadratic comparison of all pairs is skipped.
    if (!std::isnan(threshold)) {
        suppress(records, ascending, threshold, fates);
    }
    const auto removed = static_cast<std::size_t>(std::count(fates.begin(), fates.end(), kRemoved));
    std::vector<bbox> result;
    result.reserve(records.size() - removed);
    for (auto next = ascending.rbegin(); next != ascending.rend(); ++next) {
        const auto position = static_cast<std::size_t>(*next);
        if (fates[position] != kRemoved) {
            result.push_back(records[position]);
        }
    }
    return result;
}
