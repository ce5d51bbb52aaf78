// Why the pruning is exact, by (a) and (b) of "How far a removal reaches" in
// overlap_kernel.h, which hold for either rule. A kept record c whose own
// inclusive terms are not positive removes nothing and sweeps nothing. A record r that c removes has
// r.high > c.x1 - 1 and r.low < c.x2 + 1. r is filed under the cells of
// [r.low, max(r.low, r.high - G)] (G the cell size) and c visits the cells of
// [c.x1 - G - 2, c.x2 + 1.5]; so these two intervals meet (the double
// roundings stay below 2^-10 at these magnitudes). The same holds for y. The
// cell map is monotone, so intervals that meet share a cell: c visits every
// record it could remove, and the kernel then decides with the exact rules.
#include "candidate_index.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace lumeno {

namespace {

// One record in this many sets the cell size.
constexpr std::size_t kSurveyStride = 8;
// Lanes allowed a record with cells sized by the sample; cells sized by all
// records keep them at about 10 or fewer.
constexpr std::size_t kLanesPerRecord = 16;

// Four 32-bit words: one record's coordinates, or their magnitudes as
// ordered bits, in which NaN and infinities lie above every finite value.
// Written as a vector type so that one instruction takes all four: the
// compiler does not find that by itself for records with a score and label
// between them.
using CoordinateWords = std::int32_t __attribute__((vector_size(16)));

// The largest magnitude of each coordinate over the records, in two chains of
// maxima side by side, which keep more of them going than one.
CoordinateWords largest_magnitudes(const std::vector<bbox>& records) {
    static_assert(offsetof(bbox, x1) == 0 && offsetof(bbox, y2) + sizeof(float) == sizeof(CoordinateWords),
                  "the coordinates lead the record");
    const CoordinateWords magnitude_mask = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    CoordinateWords first = {0, 0, 0, 0};
    CoordinateWords second = first;
    const auto magnitudes = [&](const bbox& record) {
        CoordinateWords words;
        std::memcpy(&words, &record, sizeof words);
        return words & magnitude_mask;
    };
    std::size_t i = 0;
    for (; i + 2 <= records.size(); i += 2) {
        const CoordinateWords a = magnitudes(records[i]);
        const CoordinateWords b = magnitudes(records[i + 1]);
        first = first > a ? first : a;
        second = second > b ? second : b;
    }
    if (i < records.size()) {
        const CoordinateWords a = magnitudes(records[i]);
        first = first > a ? first : a;
    }
    return first > second ? first : second;
}

// Square cells of side G, the root mean square of sqrt(width term^2 +
// height term^2), and at least 1. Over all records, G keeps the lanes at
// about 10n at most however the sizes are spread: a record whose larger span
// is m is filed under at most (m/G + 1)^2 cells, and a span exceeds its term
// by at most 1. Without the floor, records whose terms are all 0 (spans of 1)
// would get cells of almost no size, and so billions each.
double cell_size_for(double mean_extent_square, double largest_magnitude) {
    return std::max({std::sqrt(mean_extent_square), 1.0, smallest_cell_size(largest_magnitude)});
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
// pending, leaving every bucket empty; false, part way, when the records
// filed under more than one cell would take more than `spread_lane_limit`
// lanes.
inline bool count_buckets(const BucketMap& map, const std::vector<bbox>& records, const std::vector<Fate>& fates,
                          std::size_t spread_lane_limit, Buckets& buckets) {
    buckets.first.assign(map.bucket_count() + 1, 0);
    std::size_t* const counts = buckets.first.data() + 1;
    // Records filed under one cell take one lane each, at most n in all.
    std::size_t spread_lanes = 0;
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
            spread_lanes += range.cells();
            if (spread_lanes > spread_lane_limit) {
                return false;
            }
            buckets.homes[position] = Buckets::kSpread;
            map.for_each_bucket(range, [counts](std::size_t bucket) { ++counts[bucket]; });
        }
    }
    for (std::size_t bucket = 0; bucket < map.bucket_count(); ++bucket) {
        buckets.first[bucket + 1] += buckets.first[bucket];
        buckets.end[bucket] = buckets.first[bucket];
    }
    return true;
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

// The square of a record's extent terms, summed, in single precision:
// coordinates of at most 2^40, the only ones the grid takes, square well
// within range.
double extent_square(const bbox& r) {
    const float width = extent_term(r.x1, r.x2);
    const float height = extent_term(r.y1, r.y2);
    return static_cast<double>(width * width + height * height);
}

// The mean of extent_square over every `stride`-th record.
double mean_extent_square(const std::vector<bbox>& records, std::size_t stride) {
    double extent_squares = 0.0;
    std::size_t taken = 0;
    for (std::size_t i = 0; i < records.size(); i += stride, ++taken) {
        extent_squares += extent_square(records[i]);
    }
    return extent_squares / static_cast<double>(taken);
}

}  // namespace

Survey survey(const std::vector<bbox>& records) {
    const CoordinateWords largest = largest_magnitudes(records);
    const auto bits = static_cast<std::uint32_t>(std::max({largest[0], largest[1], largest[2], largest[3]}));
    float magnitude = 0.0f;
    std::memcpy(&magnitude, &bits, sizeof magnitude);
    // The cell size only steers the work, never the result: a sample of
    // evenly spaced records sets it.
    return {magnitude <= kLargestIndexed, magnitude, mean_extent_square(records, kSurveyStride)};
}

BucketMap::BucketMap(double mean_extent_square, double largest_magnitude, std::size_t bucket_count)
    : BucketMap(cell_size_for(mean_extent_square, largest_magnitude), bucket_count) {}

BucketMap::BucketMap(double cell_size, std::size_t bucket_count)
    : cell_size_(cell_size),
      inverse_cell_size_(1.0 / cell_size),
      mask_(bucket_count - 1) {}

CandidateIndex CandidateIndex::of_pending(const std::vector<bbox>& records,
                                          const std::vector<Fate>& fates, const Survey& survey) {
    const std::size_t bucket_count = bucket_count_for(records.size());
    Buckets buckets{{},
                    std::unique_ptr<std::size_t[]>(new std::size_t[bucket_count]),
                    std::unique_ptr<std::uint32_t[]>(new std::uint32_t[records.size()])};
    const BucketMap sampled(survey.mean_extent_square, survey.largest_magnitude, bucket_count);
    if (count_buckets(sampled, records, fates, (kLanesPerRecord - 1) * records.size(), buckets)) {
        return filed(sampled, records, fates, std::move(buckets));
    }
    // The sample missed the large records: cells sized by all of them keep
    // the lanes within bounds.
    const BucketMap full(mean_extent_square(records, 1), survey.largest_magnitude, bucket_count);
    count_buckets(full, records, fates, SIZE_MAX, buckets);
    return filed(full, records, fates, std::move(buckets));
}

CandidateIndex CandidateIndex::filed(const BucketMap& map, const std::vector<bbox>& records,
                                     const std::vector<Fate>& fates, Buckets buckets) {
    Lanes lanes(buckets.first.back());
    file_pending(map, records, fates, buckets, lanes);
    return CandidateIndex(map, std::move(buckets), std::move(lanes));
}

CandidateIndex::CandidateIndex(const BucketMap& map, Buckets buckets, Lanes lanes)
    : map_(map), buckets_(std::move(buckets)), lanes_(std::move(lanes)) {}

}  // namespace lumeno
