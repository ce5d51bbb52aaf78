// Holds the fast suppression to its references, bit for bit, over generated
// candidate sets and thresholds: under the own-area rule to the literal
// composition of the primitives, under the union rule to the plain greedy
// loop.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "lumeno/suppression.h"
#include "bits.h"
#include "candidates.h"
#include "literal_nms.h"
#include "original_geometry.h"
#include "overlap_kernel.h"
#include "suppress.h"

namespace {

using lumeno::OverlapRule;

const OverlapRule kRules[] = {OverlapRule::kOwnArea, OverlapRule::kIou};

const char* name_of(OverlapRule rule) { return rule == OverlapRule::kIou ? "union" : "own area"; }

// Whether the fast suppression gives the reference's bits, with what it gave
// if not.
::testing::AssertionResult same_as_reference(const std::vector<bbox>& records, float threshold, OverlapRule rule) {
    const std::vector<bbox> expected = lumeno::literal_suppress(records, threshold, rule);
    const std::vector<bbox> actual = lumeno::suppress(records, threshold, rule);
    if (same_bits(actual, expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << name_of(rule) << ", " << records.size() << " records, threshold "
                                         << threshold << "\nexpected " << ::testing::PrintToString(expected)
                                         << "\nactual " << ::testing::PrintToString(actual);
}

const float kThresholds[] = {-0.5f, -0.0f, 0.0f,  1e-6f, 0.1f, 0.3f, 0.45f,
                             0.5f,  0.7f,  0.99f, 1.0f,  1.5f, std::numeric_limits<float>::quiet_NaN()};

// Small boxes well apart on a grid, like a full tensor of separate
// detections; every fifth has a partner up to a box and two units off in
// each direction, so that near pairs lie across every cell border and some
// partners fall just out of reach.
std::vector<bbox> sparse_with_partners(Random& random, int count) {
    const float size = random.uniform(0, 8);
    const float pitch = 2 * size + 6;
    const int columns = 1 + random.below(60);
    std::vector<bbox> records;
    for (int i = 0; i < count; ++i) {
        const float x1 = static_cast<float>(i % columns) * pitch + random.uniform(0, 1);
        const float y1 = static_cast<float>(i / columns) * pitch + random.uniform(0, 1);
        const float score = static_cast<float>(random.below(32)) / 32;
        records.push_back(bbox{x1, y1, x1 + size, y1 + size, score, 0});
        if (i % 5 == 0) {
            const float dx = random.uniform(-size - 2, size + 2);
            const float dy = random.uniform(-size - 2, size + 2);
            const float partner_score = static_cast<float>(random.below(32)) / 32;
            records.push_back(bbox{x1 + dx, y1 + dy, x1 + dx + size, y1 + dy + size, partner_score, 0});
        }
    }
    return records;
}

struct Family {
    const char* name;
    std::function<std::vector<bbox>(Random&, int)> generate;
};

void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

class AgainstLiteral : public ::testing::TestWithParam<Family> {};

TEST_P(AgainstLiteral, GivesTheSameBits) {
    Random random(2024);
    for (int round = 0; round < 100; ++round) {
        // Even rounds stay within the plain pass that small sets take; odd
        // rounds are large enough for the survey, isolation pass and index.
        const int count = round % 2 == 0 ? random.below(129) : 129 + random.below(64);
        const std::vector<bbox> records = GetParam().generate(random, count);
        for (const float threshold : kThresholds) {
            for (const OverlapRule rule : kRules) {
                ASSERT_TRUE(same_as_reference(records, threshold, rule)) << "round " << round;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, AgainstLiteral,
    ::testing::Values(
        Family{"scattered", scattered_candidates},
        Family{"clustered", [](Random& r, int n) { return clustered_candidates(r, n, 1 + r.below(6)); }},
        Family{"degenerate", degenerate_candidates}, Family{"sparse_with_partners", sparse_with_partners}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AgainstLiteral, LargeClusteredAndScatteredSets) {
    Random random(99);
    for (const int count : {1000, 3000}) {
        const std::vector<bbox> clustered = clustered_candidates(random, count, 20);
        const std::vector<bbox> scattered = scattered_candidates(random, count);
        for (const float threshold : {0.0f, 0.45f}) {
            for (const OverlapRule rule : kRules) {
                EXPECT_TRUE(same_as_reference(clustered, threshold, rule));
                EXPECT_TRUE(same_as_reference(scattered, threshold, rule));
            }
        }
    }
}

// A large low-scored box r and a small high-scored box c that overlaps one
// of r's edges by a fraction of a pixel or a whole one under the rule, slid
// in quarter pixels over more than a grid cell: wherever the cell boundaries
// fall, c removes r at threshold 0. Far away, many twin boxes give the grid
// enough buckets and cells a little smaller than r; the last of them (the
// first taken of equal scores) removes the others. The kept records are
// known; the reference confirms them at every whole pixel.
template <OverlapRule rule>
void expect_edge_overlaps_removed_at_every_alignment() {
    std::vector<bbox> records(2000, bbox{5000, 5000, 5038, 5038, 0.5f, 0});
    records.back().label = 1;
    const bbox twin = records.back();
    const std::size_t large = records.size();
    const std::size_t small = large + 1;
    records.resize(records.size() + 2);
    // What the rule's extent adds to a plain difference.
    const float added = lumeno::extent<rule>(0.0f, 0.0f);
    for (float offset = 0; offset < 64; offset += 0.25f) {
        const bbox r{100 + offset, 100 + offset, 400 + offset, 400 + offset, 0.1f, 2};
        const float middle = 250 + offset;
        for (const float overlap : {0.25f, 1.0f}) {
            // How far c's far edge lies past r's near edge, for a clipped
            // width or height of `overlap`.
            const float d = overlap - added;
            const bbox around[] = {
                {r.x1 + d - 4, middle, r.x1 + d, middle + 4, 0.9f, 3},
                {r.x2 - d, middle, r.x2 - d + 4, middle + 4, 0.9f, 3},
                {middle, r.y1 + d - 4, middle + 4, r.y1 + d, 0.9f, 3},
                {middle, r.y2 - d, middle + 4, r.y2 - d + 4, 0.9f, 3},
            };
            for (const bbox& c : around) {
                records[large] = r;
                records[small] = c;
                const std::vector<bbox> kept = lumeno::suppress(records, 0.0f, rule);
                ASSERT_TRUE(same_bits(kept, {c, twin})) << name_of(rule) << ", offset " << offset << ", overlap "
                                                        << overlap << ", c " << c << "\nkept "
                                                        << ::testing::PrintToString(kept);
                if (offset == static_cast<float>(static_cast<int>(offset))) {
                    ASSERT_TRUE(same_as_reference(records, 0.0f, rule)) << "offset " << offset;
                }
            }
        }
    }
}

TEST(AgainstLiteral, EdgeOverlapsAtEveryAlignment) {
    expect_edge_overlaps_removed_at_every_alignment<OverlapRule::kOwnArea>();
    expect_edge_overlaps_removed_at_every_alignment<OverlapRule::kIou>();
}

// A kept box whose reach covers at least as many cells as there are buckets
// sweeps every bucket once instead of visiting its cells: 300 small boxes on
// a lattice, none near another, and at position 1 a box around all of them
// that scores highest and removes every one.
TEST(AgainstLiteral, ABoxReachingEveryBucketSweepsTheWholeGrid) {
    std::vector<bbox> records;
    for (int i = 0; i < 300; ++i) {
        const float x1 = static_cast<float>(i % 20) * 20;
        const float y1 = static_cast<float>(i / 20) * 20;
        records.push_back(bbox{x1, y1, x1 + 10, y1 + 10, 0.5f + static_cast<float>(i) / 3000, 0});
    }
    const bbox around{0, 0, 1000, 1000, 0.99f, 0};
    records.insert(records.begin() + 1, around);

    EXPECT_TRUE(same_as_reference(records, 0.5f, OverlapRule::kOwnArea));
    EXPECT_TRUE(same_bits(lumeno::suppress(records, 0.5f, OverlapRule::kOwnArea), {around}));
}

// Large sets for the paths the spatial index adds: the pruned one (threshold
// >= 0, finite coordinates within its range) and the fallback (anything else).
const float kLargeSetThresholds[] = {-0.5f, -0.0f, 0.0f, 0.1f, 0.45f, 0.9f, 1.0f,
                                     std::numeric_limits<float>::quiet_NaN()};
constexpr int kLargeSetSize = 1500;

// Some boxes far larger than the rest are filed under many cells.
std::vector<bbox> with_large_boxes(Random& random, int count) {
    std::vector<bbox> records = scattered_candidates(random, count);
    for (std::size_t i = 0; i < records.size(); i += 40) {
        records[i].x2 += random.uniform(100, 3000);
        records[i].y2 += random.uniform(100, 3000);
    }
    return records;
}

// 10 x 10 boxes on a lattice whose pitch makes neighbours share an edge
// column, sit exactly one unit apart or overlap by a fraction.
std::vector<bbox> lattice(Random& random, int count) {
    const float pitches[] = {9.0f, 10.0f, 9.5f, 10.25f};
    const float pitch = pitches[random.below(4)];
    const int columns = 40;
    std::vector<bbox> records;
    for (int i = 0; i < count; ++i) {
        const float x1 = static_cast<float>(i % columns) * pitch;
        const float y1 = static_cast<float>(i / columns) * pitch;
        records.push_back(bbox{x1, y1, x1 + 9, y1 + 9, static_cast<float>(random.below(16)) / 16, 0});
    }
    return records;
}

// Finite boxes with inverted, zero and fractional extents, and tied scores.
std::vector<bbox> degenerate_but_finite(Random& random, int count) {
    std::vector<bbox> records;
    for (int i = 0; i < count; ++i) {
        const float x1 = random.uniform(0, 200);
        const float y1 = random.uniform(0, 200);
        records.push_back(bbox{x1, y1, x1 + random.uniform(-3, 12), y1 + random.uniform(-3, 12),
                               static_cast<float>(random.below(8)) / 8, 0});
    }
    return records;
}

// Near the largest indexed magnitude, where floats are 2^17 apart.
std::vector<bbox> far_from_origin(Random& random, int count) {
    std::vector<bbox> records;
    for (int i = 0; i < count; ++i) {
        const float sign = random.below(2) == 0 ? 1.0f : -1.0f;
        const float x1 = sign * random.uniform(5.4e11f, 5.5e11f);
        const float y1 = random.uniform(-5.5e11f, 5.5e11f);
        records.push_back(bbox{x1, y1, x1 + random.uniform(0, 3e8f), y1 + random.uniform(0, 3e8f),
                               random.uniform(0, 1), 0});
    }
    return records;
}

// Records of several labels without the class shift, as class-agnostic
// decoding gives them: labels overlap and suppress one another.
std::vector<bbox> unshifted(Random& random, int count) {
    std::vector<bbox> records = clustered_candidates(random, count, 12);
    for (bbox& record : records) {
        const float shift = lumeno::original::class_shift(record.label);
        record = bbox{record.x1 - shift, record.y1 - shift, record.x2 - shift, record.y2 - shift, record.score,
                      record.label};
    }
    return records;
}

// One coordinate out of the index's reach sends the whole set to the fallback.
std::function<std::vector<bbox>(Random&, int)> with_one(float value) {
    return [value](Random& random, int count) {
        std::vector<bbox> records = scattered_candidates(random, count);
        bbox& spoiled = records[static_cast<std::size_t>(random.below(count))];
        float* fields[] = {&spoiled.x1, &spoiled.y1, &spoiled.x2, &spoiled.y2};
        *fields[random.below(4)] = value;
        return records;
    };
}

class LargeAgainstLiteral : public ::testing::TestWithParam<Family> {};

TEST_P(LargeAgainstLiteral, GivesTheSameBits) {
    Random random(77);
    for (int round = 0; round < 2; ++round) {
        const std::vector<bbox> records = GetParam().generate(random, kLargeSetSize);
        for (const float threshold : kLargeSetThresholds) {
            for (const OverlapRule rule : kRules) {
                ASSERT_TRUE(same_as_reference(records, threshold, rule)) << "round " << round;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, LargeAgainstLiteral,
    ::testing::Values(Family{"clustered", [](Random& r, int n) { return clustered_candidates(r, n, 12); }},
                      Family{"large_boxes", with_large_boxes}, Family{"lattice", lattice},
                      Family{"unshifted_labels", unshifted},
                      Family{"sparse_with_partners", sparse_with_partners},
                      Family{"separate", separate_candidates},
                      Family{"degenerate_but_finite", degenerate_but_finite},
                      Family{"far_from_origin", far_from_origin},
                      Family{"one_beyond_range", with_one(2.2e12f)},
                      Family{"one_infinite", with_one(std::numeric_limits<float>::infinity())},
                      Family{"one_negative_infinite", with_one(-std::numeric_limits<float>::infinity())},
                      Family{"one_nan", with_one(std::numeric_limits<float>::quiet_NaN())}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
