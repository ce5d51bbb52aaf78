/*
 * Tests nms against hand-worked cases, a literal reference and counters of allocated memory. The
 * cases pin the removal rule: records are taken from the highest score down, and one goes when its
 * overlap with a kept record, divided by its own area, is above the threshold. The other tests
 * build candidates from fixed seeds and watch memory during the call: failed allocations, peak
 * live bytes and the number of allocations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <new>

#include "lumeno/suppression.h"
#include "allocation_failures.h"
#include "bits.h"
#include "candidates.h"
#include "literal_nms.h"
#include "original_geometry.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct SuppressionCase {
    const char* name;
    std::vector<bbox> records;
    float threshold;
    std::vector<bbox> expected;
};

// Edges are inclusive, so 0 to 9 spans 10 units and the area is 100; the large box has 400. Kept
// first, this one covers 100 / 400 = 0.25 of the large box, under 0.45, while the reverse order
// gives 100 / 100 = 1.
const bbox kSmallA{0, 0, 9, 9, 0.9f, 0};
const bbox kLargeB{0, 0, 19, 19, 0.8f, 0};
const bbox kLargeBFirst{0, 0, 19, 19, 0.95f, 0};
const bbox kEdgeA{0, 0, 9, 9, 0.9f, 0};
// Shares the column x = 9 with kEdgeA: 9 - 9 + 1 = 1 wide and 10 high, a ratio of 10 / 100.
// Starting at 10, as kApartB does, makes the width 9 - 10 + 1 = 0.
const bbox kEdgeB{9, 0, 18, 9, 0.8f, 0};
const bbox kApartB{10, 0, 19, 9, 0.8f, 0};
const bbox kTwin{0, 0, 9, 9, 0.5f, 0};
constexpr float kShift1 = lumeno::original::class_shift(1);
const bbox kOtherClass{kShift1, kShift1, kShift1 + 9, kShift1 + 9, 0.5f, 1};
// The width is 2 - 3 + 1 = 0, so although this scores highest and is kept first, its overlap with
// kSmallA is 0, which is not above a threshold of 0.
const bbox kFlat{3, 3, 2, 9, 0.95f, 0};
// Width and height terms both 0: spans of one unit and nothing to size cells by.
const bbox kNoExtent{10, 3, 9, 2, 0.25f, 0};
// Scores higher than kNoExtent, which is then measured against it: 0 / 0 is NaN, no comparison
// with NaN holds, and both stay.
const bbox kNoExtentNearby{12, 3, 11, 2, 0.5f, 0};
// Clipped to the first, the second's intersection width is inf - inf: NaN,
// which the clamp at 0 keeps, so its ratio is NaN and nothing removes it.
const bbox kAtInfinity{kInf, 0, kInf, 9, 0.9f, 0};
// If the clamp turned that NaN into 0, the ratio would be 0 over an infinite area, which is above
// -0.5, and this record would be removed.
const bbox kInfinitelyWide{-kInf, 0, kInf, 9, 0.8f, 0};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of the
// type.
void PrintTo(const SuppressionCase& c, std::ostream* out) { *out << c.name; }

class Suppression : public ::testing::TestWithParam<SuppressionCase> {};

TEST_P(Suppression, KeepsTheExpectedRecordsHighestFirst) {
    const SuppressionCase& c = GetParam();
    const std::vector<bbox> before = c.records;
    const std::vector<bbox> kept = nms(c.records, c.threshold);
    EXPECT_TRUE(same_bits(kept, c.expected)) << ::testing::PrintToString(kept);
    EXPECT_TRUE(same_bits(lumeno::literal_nms(c.records, c.threshold), c.expected));
    EXPECT_TRUE(same_bits(c.records, before));
}

// The comparison with the threshold is strict: twins have a ratio of 1, removed at 0.99 and kept
// at 1. A negative threshold removes even boxes that do not touch, since 0 is above -0.5. Case
// names become test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Suppression,
    ::testing::Values(
        SuppressionCase{"empty", {}, 0.45f, {}},
        SuppressionCase{"single", {kSmallA}, 0.45f, {kSmallA}},
        SuppressionCase{"small_first_keeps_large", {kLargeB, kSmallA}, 0.45f, {kSmallA, kLargeB}},
        SuppressionCase{"large_first_removes_small", {kSmallA, kLargeBFirst}, 0.45f, {kLargeBFirst}},
        SuppressionCase{"shared_edge_removes_at_zero", {kEdgeB, kEdgeA}, 0.0f, {kEdgeA}},
        SuppressionCase{"shared_edge_stays_at_ratio", {kEdgeB, kEdgeA}, 0.1f, {kEdgeA, kEdgeB}},
        SuppressionCase{"a_unit_apart_stays", {kApartB, kEdgeA}, 0.0f, {kEdgeA, kApartB}},
        SuppressionCase{"twin_removed_below_one", {kTwin, kSmallA}, 0.99f, {kSmallA}},
        SuppressionCase{"twin_kept_at_one", {kTwin, kSmallA}, 1.0f, {kSmallA, kTwin}},
        SuppressionCase{"nan_threshold_keeps_all", {kTwin, kSmallA}, kNaN, {kSmallA, kTwin}},
        SuppressionCase{"negative_keeps_only_best", {kApartB, kSmallA, kOtherClass}, -0.5f, {kSmallA}},
        SuppressionCase{"classes_apart", {kOtherClass, kTwin, kSmallA}, 0.0f, {kSmallA, kOtherClass}},
        SuppressionCase{"flat_box_removes_nothing", {kSmallA, kFlat}, 0.0f, {kFlat, kSmallA}},
        SuppressionCase{"no_extent_alone", {kNoExtent}, 0.0f, {kNoExtent}},
        SuppressionCase{"no_extent_pair", {kNoExtent, kNoExtentNearby}, 0.45f, {kNoExtentNearby, kNoExtent}},
        SuppressionCase{"nan_width_removes_nothing", {kInfinitelyWide, kAtInfinity}, -0.5f,
                        {kAtInfinity, kInfinitelyWide}}),
    [](const auto& test) { return std::string(test.param.name); });

// Clustered records go through the comparisons; separate ones through the
// pass that keeps isolated records first.
TEST(Suppression, AllocationFailurePropagatesAndLeaksNothing) {
    Random random(11);
    for (const std::vector<bbox>& records : {clustered_candidates(random, 200, 5), separate_candidates(random, 300)}) {
        const std::vector<bbox> expected = nms(records, 0.45f);
        allocation_counter::until_completed_despite_allocation_failures([&](std::size_t countdown) {
            const std::size_t live_before = allocation_counter::live_bytes();
            try {
                const std::vector<bbox> kept =
                    allocation_counter::failing_after(countdown, [&] { return nms(records, 0.45f); });
                EXPECT_TRUE(same_bits(kept, expected));
                return true;
            } catch (const std::bad_alloc&) {
                // The exception left nms before kept was constructed, so whatever the call had
                // allocated must already be released by unwinding.
                EXPECT_EQ(allocation_counter::live_bytes(), live_before);
                return false;
            }
        });
    }
}

// Cells are sized by a sample of every eighth record. Here the sample holds
// only points, so cells sized by it would file each 40-unit box under some
// 800 cells; cells sized by all records keep the index small.
TEST(Suppression, SizesCellsByEveryRecordWhenTheSampleMissesTheLargeOnes) {
    Random random(8);
    std::vector<bbox> records;
    for (int i = 0; i < 400; ++i) {
        const float x = random.uniform(0, 200);
        const float y = random.uniform(0, 200);
        const float span = i % 8 == 0 ? 0.0f : 40.0f;
        const float score = random.uniform(0, 1);
        records.push_back(bbox{x, y, x + span, y + span, score, 0});
    }
    allocation_counter::reset_peak();
    const std::size_t live_before = allocation_counter::live_bytes();

    const std::vector<bbox> kept = nms(records, 0.45f);

    // The peak is read before the reference runs, whose own memory could raise it. The bound is
    // 100 * 400 = 40,000 bytes; filing 350 large boxes under 800 cells each would make 280,000
    // entries, over the bound even at one byte apiece.
    EXPECT_LT(allocation_counter::peak_live_bytes() - live_before, 100 * records.size());
    EXPECT_TRUE(same_bits(kept, lumeno::literal_nms(records, 0.45f)));
}

std::size_t allocations_of_nms(const std::vector<bbox>& records, float threshold, std::size_t& kept) {
    const std::size_t before = allocation_counter::allocations();
    kept = nms(records, threshold).size();
    return allocation_counter::allocations() - before;
}

// The working memory is allocated once per call: the count of allocations is
// the same whether one record is kept or all of them, on either path.
TEST(Suppression, AllocatesTheSameWhateverItKeeps) {
    Random random(21);
    const std::vector<bbox> indexed = scattered_candidates(random, 2000);
    std::vector<bbox> unindexed = indexed;
    // One infinite edge is enough to keep the whole set off the grid, so the same records also
    // exercise the other path.
    unindexed[7].x2 = std::numeric_limits<float>::infinity();
    const struct {
        const char* path;
        const std::vector<bbox>& records;
        std::vector<float> thresholds;
    } paths[] = {{"pruned", indexed, {0.0f, 0.45f, 0.9f, 1.5f}},
                 {"fallback", unindexed, {-1.0f, 0.0f, 0.45f, 1.5f}}};
    for (const auto& path : paths) {
        std::size_t first_kept = 0;
        // The first threshold sets the baseline and is measured again in the loop, so a repeated
        // identical call must match as well.
        const std::size_t expected = allocations_of_nms(path.records, path.thresholds[0], first_kept);
        std::size_t fewest = first_kept, most = first_kept;
        for (const float threshold : path.thresholds) {
            std::size_t kept = 0;
            EXPECT_EQ(allocations_of_nms(path.records, threshold, kept), expected)
                << path.path << ", threshold " << threshold << ", " << kept << " kept";
            fewest = std::min(fewest, kept);
            most = std::max(most, kept);
        }
        // Equal allocation counts mean something only if the results differ in size, so the
        // largest must be more than twice the smallest.
        EXPECT_LT(fewest * 2, most) << path.path;
    }
}

}  // namespace
