// The records suppression compares, filed by grid cell so that a kept record
// sweeps only the records it could remove at all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cells.h"
#include "fate.h"
#include "lumeno/suppression.h"
#include "overlap_kernel.h"

namespace lumeno {

// What the index needs to know of the records' coordinates.
struct Survey {
    bool indexable;  // every coordinate finite and at most kLargestIndexed in magnitude
    double largest_magnitude;
    double mean_extent_square;  // of both extent terms squared, over a sample of the records
};

Survey survey(const std::vector<bbox>& records);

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

// Grid cells hashed into buckets: the buckets a record is filed under and
// those a kept record reaches.
class BucketMap {
public:
    // How far above its own box a kept record looks (below: kReachBelow, in
    // cells.h); see candidate_index.cpp on why that is far enough.
    static constexpr double kReachAbove = 1.5;

    BucketMap(double mean_extent_square, double largest_magnitude, std::size_t bucket_count);

    std::size_t bucket_count() const { return mask_ + 1; }

    // The cells of [low, max(low, high - G)] on each axis, G the cell size.
    CellRange filing_of(const Box& box) const {
        const float low_x = std::min(box.left, box.right);
        const float low_y = std::min(box.top, box.bottom);
        const double high_x = std::max(box.left, box.right);
        const double high_y = std::max(box.top, box.bottom);
        return {cell(low_x), cell(std::max<double>(low_x, high_x - cell_size_)), cell(low_y),
                cell(std::max<double>(low_y, high_y - cell_size_))};
    }

    // The cells of [x1 - G - 2, x2 + 1.5] and likewise for y.
    CellRange reach_of(const Box& box) const {
        const double below = cell_size_ + kReachBelow;
        return {cell(box.left - below), cell(box.right + kReachAbove), cell(box.top - below),
                cell(box.bottom + kReachAbove)};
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
        return (hash ^ hash >> 16) & mask_;
    }

private:
    BucketMap(double cell_size, std::size_t bucket_count);

    std::int32_t cell(double coordinate) const { return cell_of(coordinate, inverse_cell_size_); }

    double cell_size_;
    double inverse_cell_size_;
    std::size_t mask_;
};

// Each bucket's lanes [first, end) and the home bucket of each record filed
// under one cell only. Only the counts start zeroed: clearing the rest would
// cost as much as a pass over the records.
struct Buckets {
    // Home of a record filed under more than one cell.
    static constexpr std::uint32_t kSpread = 0xFFFFFFFFu;

    std::vector<std::size_t> first;  // one more than there are buckets: the last is the lane count
    std::unique_ptr<std::size_t[]> end;
    std::unique_ptr<std::uint32_t[]> homes;  // of the records still pending
};

// Records filed by grid cell, hashed into buckets of contiguous lanes; a
// bucket may hold several cells, which costs comparisons but never a
// removal. Records already kept are left out: nothing can remove them. For a
// threshold >= 0 and coordinates the grid can index only.
class CandidateIndex {
public:
    static CandidateIndex of_pending(const std::vector<bbox>& records, const std::vector<Fate>& fates,
                                     const Survey& survey);

    // Sweeps the buckets that `current` reaches: marks the records it removes
    // under the rule and drops them and those already gone from the lanes.
    template <OverlapRule rule>
    void remove_reached(const Box& current, float threshold, std::vector<Fate>& fates);

private:
    CandidateIndex(const BucketMap& map, Buckets buckets, Lanes lanes);

    static CandidateIndex filed(const BucketMap& map, const std::vector<bbox>& records,
                                const std::vector<Fate>& fates, Buckets buckets);

    BucketMap map_;
    Buckets buckets_;
    Lanes lanes_;
};

template <OverlapRule rule>
inline void CandidateIndex::remove_reached(const Box& current, float threshold, std::vector<Fate>& fates) {
    // Records kept or removed since the last sweep drop out too.
    const auto stays = [&](std::size_t lane, bool removed) {
        Fate& fate = fates[lanes_.position(lane)];
        if (fate != Fate::kPending) {
            return false;
        }
        if (removed) {
            fate = Fate::kRemoved;
        }
        return !removed;
    };
    const auto sweep_bucket = [&](std::size_t bucket) {
        buckets_.end[bucket] =
            close_up<rule>(lanes_, buckets_.first[bucket], buckets_.end[bucket], current, threshold, stays);
    };
    if (!has_positive_extents(current)) {
        return;
    }
    const CellRange reach = map_.reach_of(current);
    if (reach.cells() >= map_.bucket_count()) {
        for (std::size_t bucket = 0; bucket < map_.bucket_count(); ++bucket) {
            sweep_bucket(bucket);
        }
    } else {
        map_.for_each_bucket(reach, sweep_bucket);
    }
}

}  // namespace lumeno
