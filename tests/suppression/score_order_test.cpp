/*
 * Tests argsort_byscore, which returns record positions in ascending order of score, with ties in
 * position order and NaN before everything else. Short lists with written-out answers fix these
 * rules; larger generated sets are then compared with the reference's stable sort. Since the whole
 * permutation is compared, a swap between two equal scores fails too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "lumeno/suppression.h"
#include "bits.h"
#include "candidates.h"
#include "literal_nms.h"
#include "original_geometry.h"

namespace {

// The boxes are all identical, so only score and position can affect the order.
std::vector<bbox> with_scores(std::initializer_list<float> scores) {
    std::vector<bbox> records;
    for (const float score : scores) {
        records.push_back(bbox{0, 0, 1, 1, score, 0});
    }
    return records;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ArgsortByScore, OrdersAscending) {
    EXPECT_EQ(argsort_byscore(with_scores({0.25f, 0.75f, 0.5f})), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(argsort_byscore(with_scores({-0.5f, -2.0f, 3.0f})), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(argsort_byscore(with_scores({0.5f})), (std::vector<int>{0}));
    EXPECT_TRUE(argsort_byscore({}).empty());
}

// 0.0f and -0.0f compare equal but differ in their sign bit. Sorting by raw bits could put
// position 1 first; as ties they must stay 0, 1, 2.
TEST(ArgsortByScore, TiesKeepPositionOrderAndZerosAreEqual) {
    EXPECT_EQ(argsort_byscore(with_scores({0.5f, 0.5f})), (std::vector<int>{0, 1}));
    EXPECT_EQ(argsort_byscore(with_scores({0.0f, -0.0f, 0.0f})), (std::vector<int>{0, 1, 2}));
}

// The result lists positions, not ranks: the NaNs at 1 and 3 come first, then -1 at 2, 0.25 at 4
// and 0.5 at 0. Ranks would read 4, 0, 2, 1, 3.
TEST(ArgsortByScore, PutsNaNFirstInPositionOrder) {
    EXPECT_EQ(argsort_byscore(with_scores({0.5f, kNaN, -1.0f, kNaN, 0.25f})),
              (std::vector<int>{1, 3, 2, 4, 0}));
}

// The order the result must have is that of the reference's stable sort, NaN first.
TEST(ArgsortByScore, MatchesStableSortOnManyTies) {
    Random random(7);
    std::vector<bbox> records = degenerate_candidates(random, lumeno::original::kRows);
    EXPECT_EQ(argsort_byscore(records), lumeno::stable_score_order(records));
}

struct ScoreShape {
    const char* name;
    int count;
    // Called once per record in position order with the shared generator, so a shape may draw from
    // it or depend on the position alone.
    std::function<float(Random&, int)> score;
};

void PrintTo(const ScoreShape& shape, std::ostream* out) { *out << shape.name; }

class ScoreShapes : public ::testing::TestWithParam<ScoreShape> {};

TEST_P(ScoreShapes, MatchStableSort) {
    Random random(31);
    std::vector<bbox> records(static_cast<std::size_t>(GetParam().count), bbox{0, 0, 1, 1, 0, 0});
    for (int i = 0; i < GetParam().count; ++i) {
        records[static_cast<std::size_t>(i)].score = GetParam().score(random, i);
    }
    EXPECT_EQ(argsort_byscore(records), lumeno::stable_score_order(records));
}

const float kInf = std::numeric_limits<float>::infinity();

// The descending shape forces a full reversal, while all_equal, all_nan and signed_zeros must come
// back in position order. The two byte shapes have at most 256 distinct scores among 600 records,
// so ties are certain; the high-byte one includes both zeros and negative values but no NaN, as
// its largest exponent is still finite.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ScoreShapes,
    ::testing::Values(
        ScoreShape{"uniform_full_tensor", lumeno::original::kRows, [](Random& r, int) { return r.uniform(0, 1); }},
        ScoreShape{"all_equal", 1000, [](Random&, int) { return 0.5f; }},
        ScoreShape{"all_nan", 300, [](Random&, int) { return kNaN; }},
        ScoreShape{"descending", 1000, [](Random&, int i) { return 1.0f - static_cast<float>(i) / 1000; }},
        ScoreShape{"signed_zeros", 257, [](Random& r, int) { return r.below(2) == 0 ? 0.0f : -0.0f; }},
        ScoreShape{"infinities_and_extremes", 999,
                   [](Random& r, int) {
                       // The smallest subnormals lie on either side of zero, so an order that
                       // flushed them to zero would wrongly tie them with 0.0f.
                       const float values[] = {kInf, -kInf, std::numeric_limits<float>::max(),
                                               -std::numeric_limits<float>::max(),
                                               std::numeric_limits<float>::denorm_min(),
                                               -std::numeric_limits<float>::denorm_min(), kNaN, 0.0f};
                       // The argument must match the length of the array above, eight values.
                       return values[r.below(8)];
                   }},
        ScoreShape{"negative_and_positive", 4096, [](Random& r, int) { return r.uniform(-1e6f, 1e6f); }},
        // Keys that differ only in their lowest byte, then only in their highest.
        ScoreShape{"low_byte_only", 600, [](Random& r, int) { return float_of(0x3F000000u + r.next() % 256); }},
        ScoreShape{"high_byte_only", 600, [](Random& r, int) { return float_of((r.next() % 256) << 24); }},
        ScoreShape{"two_records", 2, [](Random&, int i) { return i == 0 ? 0.75f : 0.25f; }}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
