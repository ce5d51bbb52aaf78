#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "candidates.h"
#include "suppression.h"

namespace {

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

TEST(ArgsortByScore, TiesKeepPositionOrderAndZerosAreEqual) {
    EXPECT_EQ(argsort_byscore(with_scores({0.5f, 0.5f})), (std::vector<int>{0, 1}));
    EXPECT_EQ(argsort_byscore(with_scores({0.0f, -0.0f, 0.0f})), (std::vector<int>{0, 1, 2}));
}

TEST(ArgsortByScore, PutsNaNFirstInPositionOrder) {
    EXPECT_EQ(argsort_byscore(with_scores({0.5f, kNaN, -1.0f, kNaN, 0.25f})),
              (std::vector<int>{1, 3, 2, 4, 0}));
}

TEST(ArgsortByScore, MatchesStableSortOnManyTies) {
    Random random(7);
    std::vector<bbox> records = degenerate_candidates(random, 25200);
    std::vector<int> expected(records.size());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i);
    std::stable_sort(expected.begin(), expected.end(), [&](int i, int j) {
        const float a = records[static_cast<std::size_t>(i)].score;
        const float b = records[static_cast<std::size_t>(j)].score;
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && !std::isnan(b);
        return a < b;
    });
    EXPECT_EQ(argsort_byscore(records), expected);
}

}  // namespace
