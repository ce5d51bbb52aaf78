// Why the pruning is exact, by (a) and (b) of "How far a removal reaches" in
// overlap_kernel.h. A kept record c whose own terms are not positive removes
// nothing and sweeps nothing. A record r that c removes has
// r.high > c.x1 - 1 and r.low < c.x2 + 1. r is filed under the cells of
// [r.low, max(r.low, r.high - G)] (G the cell size) and c visits the cells of
// [c.x1 - G - 2, c.x2 + 1.5]; so these two intervals meet (the double
// roundings stay below 2^-10 at these magnitudes). The same holds for y. The
// cell map is monotone, so intervals that meet share a cell: c visits every
// record it could remove, and the kernel then decides with the exact rules.
#include "candidate_index.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace lumeno {

namespace {

// Magnitude as ordered bits: NaN and infinities lie above every finite value.
std::uint32_t magnitude_bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits & 0x7FFFFFFFu;
}

// Square cells of side G, the root mean square over the records of
// sqrt(width term^2 + height term^2), and at least 1. A record whose larger
// span is m is filed under at most (m/G + 1)^2 cells, and a span exceeds its
// term by at most 1, so with G >= 1 the lanes number about 10n at most,
// however the sizes are spread. Without the floor, records whose terms are
// all 0 (spans of 1) would get cells of almost no size, and so billions each.
double cell_size_for(const Survey& survey, std::size_t records) {
    return std::max({std::sqrt(survey.extent_squares / static_cast<double>(records)), 1.0,
                     (survey.largest_magnitude + BucketMap::kReachBelow) / kCellsPerSide});
}

// A power of two, a bucket for about every fourth record.
std::size_t bucket_count_for(std::size_t records) {
    std::size_t buckets = 16;
    while (buckets < records / 4) {
        buckets *= 2;
    }
    return buckets;
}

// Sets every bucket's bounds and the home bucket of each record still
// pending, leaving every bucket empty.
Buckets count_buckets(const BucketMap& map, const std::vector<bbox>& records,
                      const std::vector<Fate>& fates) {
    Buckets buckets{std::vector<std::size_t>(map.bucket_count() + 1, 0),
                    std::unique_ptr<std::size_t[]>(new std::size_t[map.bucket_count()]),
                    std::unique_ptr<std::uint32_t[]>(new std::uint32_t[records.size()])};
    std::size_t* const counts = buckets.first.data() + 1;
    for (std::size_t position = 0; position < records.size(); ++position) {
        if (fates[position] != Fate::kPending) {
            continue;
        }
        const CellRange range = map.filing_of(box_of(records[position]));
        if (range.cells() == 1) {
            const std::size_t home = map.bucket_of(range.first_x, range.first_y);
            buckets.homes[position] = static_cast<std::uint32_t>(home);
            ++counts[home];
        } else {
            buckets.homes[position] = Buckets::kSpread;
            map.for_each_bucket(range, [counts](std::size_t bucket) { ++counts[bucket]; });
        }
    }
    for (std::size_t bucket = 0; bucket < map.bucket_count(); ++bucket) {
        buckets.first[bucket + 1] += buckets.first[bucket];
        buckets.end[bucket] = buckets.first[bucket];
    }
    return buckets;
}

// Files each record still pending into the lanes of its buckets.
void file_pending(const BucketMap& map, const std::vector<bbox>& records,
                  const std::vector<Fate>& fates, Buckets& buckets, Lanes& lanes) {
    std::size_t* const ends = buckets.end.get();
    const std::uint32_t* const homes = buckets.homes.get();
    for (std::size_t position = 0; position < records.size(); ++position) {
        if (fates[position] != Fate::kPending) {
            continue;
        }
        const Box box = box_of(records[position]);
        const auto file = [&](std::size_t bucket) { lanes.set(ends[bucket]++, box, position); };
        if (homes[position] != Buckets::kSpread) {
            file(homes[position]);
        } else {
            map.for_each_bucket(map.filing_of(box), file);
        }
    }
}

struct PartialSurvey {
    std::uint32_t largest = 0;
    double extent_squares = 0.0;

    void add(const bbox& r) {
        const std::uint32_t x = std::max(magnitude_bits(r.x1), magnitude_bits(r.x2));
        const std::uint32_t y = std::max(magnitude_bits(r.y1), magnitude_bits(r.y2));
        largest = std::max(largest, std::max(x, y));
        // In single precision: coordinates of at most 2^40, the only ones
        // the grid takes, square well within range.
        const float width = extent_term(r.x1, r.x2);
        const float height = extent_term(r.y1, r.y2);
        extent_squares += static_cast<double>(width * width + height * height);
    }

    void merge(const PartialSurvey& other) {
        largest = std::max(largest, other.largest);
        extent_squares += other.extent_squares;
    }
};

}  // namespace

Survey survey(const std::vector<bbox>& records) {
    // Four partial surveys side by side: each running maximum and sum is a
    // chain of dependent operations, and four chains keep more of them going.
    // Named, not an array, so that they stay in registers.
    PartialSurvey first;
    PartialSurvey second;
    PartialSurvey third;
    PartialSurvey fourth;
    const bbox* record = records.data();
    const bbox* const end = record + records.size();
    for (; end - record >= 4; record += 4) {
        first.add(record[0]);
        second.add(record[1]);
        third.add(record[2]);
        fourth.add(record[3]);
    }
    for (; record != end; ++record) {
        first.add(*record);
    }
    first.merge(second);
    first.merge(third);
    first.merge(fourth);
    float magnitude = 0.0f;
    std::memcpy(&magnitude, &first.largest, sizeof magnitude);
    return {magnitude <= kLargestIndexed, magnitude, first.extent_squares};
}

BucketMap::BucketMap(const Survey& survey, std::size_t records)
    : BucketMap(cell_size_for(survey, records), bucket_count_for(records)) {}

BucketMap::BucketMap(double cell_size, std::size_t bucket_count)
    : cell_size_(cell_size),
      inverse_cell_size_(1.0 / cell_size),
      mask_(bucket_count - 1) {}

CandidateIndex CandidateIndex::of_pending(const std::vector<bbox>& records,
                                          const std::vector<Fate>& fates, const Survey& survey) {
    const BucketMap map(survey, records.size());
    Buckets buckets = count_buckets(map, records, fates);
    Lanes lanes(buckets.first.back());
    file_pending(map, records, fates, buckets, lanes);
    return CandidateIndex(map, std::move(buckets), std::move(lanes));
}

CandidateIndex::CandidateIndex(const BucketMap& map, Buckets buckets, Lanes lanes)
    : map_(map), buckets_(std::move(buckets)), lanes_(std::move(lanes)) {}

// Closes up the lanes [first, end) over the records still left. A block
// that loses nothing and has nothing to close up stays as it is: records
// kept or removed meanwhile stay in it until a later sweep drops them.
inline std::size_t CandidateIndex::sweep(std::size_t first, std::size_t end, const Box& current,
                                         float threshold, std::vector<Fate>& fates) {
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
            if (fate != Fate::kPending) {
                continue;
            }
            if ((removed & kLaneBit[l]) != 0) {
                fate = Fate::kRemoved;
            } else {
                lanes_.move(block + l, to++);
            }
        }
    }
    return to;
}

void CandidateIndex::remove_reached(const Box& current, float threshold, std::vector<Fate>& fates) {
    const auto sweep_bucket = [&](std::size_t bucket) {
        buckets_.end[bucket] = sweep(buckets_.first[bucket], buckets_.end[bucket], current, threshold, fates);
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
