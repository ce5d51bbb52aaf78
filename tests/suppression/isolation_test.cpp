// The isolation pass on its own: which records it keeps before suppression
// compares anything, and the sets it leaves to the candidate index.
#include <gtest/gtest.h>

#include <vector>

#include "bits.h"
#include "fate.h"
#include "isolation.h"
#include "literal_nms.h"
#include "lumeno/suppression.h"

namespace {

using lumeno::Fate;

constexpr float kFar = 536870912.0f;  // 2^29

bbox point(float x, float y, float score) { return bbox{x, y, x, y, score, 0}; }

// Points at the corners and edge middles of the square of side 2 kFar, far
// apart from one another.
std::vector<bbox> far_points(int count) {
    const float places[][2] = {{-kFar, -kFar}, {kFar, -kFar}, {-kFar, kFar}, {kFar, kFar},
                               {0, -kFar},     {-kFar, 0},    {0, kFar},     {kFar, 0}};
    std::vector<bbox> records;
    for (int i = 0; i < count; ++i) {
        records.push_back(point(places[i][0], places[i][1], 0.9f - 0.1f * static_cast<float>(i)));
    }
    return records;
}

struct IsolationCase {
    const char* name;
    std::vector<bbox> records;
    float largest_magnitude;
    std::size_t isolated;
    // With every record isolated the pass marks none: nothing is left to suppress.
    std::vector<Fate> expected;
};

void PrintTo(const IsolationCase& c, std::ostream* out) { *out << c.name; }

class IsolationPass : public ::testing::TestWithParam<IsolationCase> {};

// Points of no extent, so cells are 2 wide, and the bounds -2^29 and 2^29
// take 30 bits of column and 30 of row. Four to seven records take 3 bits of
// position, 63 bits in all; eight take 4, and a cell key of 64 bits would
// leave no room above it for the end marker, so the pass leaves those
// records to the index.
TEST_P(IsolationPass, KeepsTheIsolatedRecordsItCanSort) {
    const IsolationCase& c = GetParam();
    std::vector<Fate> fates(c.records.size(), Fate::kPending);

    const std::size_t isolated = lumeno::keep_isolated(c.records, c.largest_magnitude, fates);

    EXPECT_EQ(isolated, c.isolated);
    EXPECT_EQ(fates, c.expected);
    EXPECT_TRUE(same_bits(nms(c.records, 0.45f), lumeno::literal_nms(c.records, 0.45f)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsolationPass,
    ::testing::Values(
        IsolationCase{"keys_of_63_bits_are_sorted", far_points(7), kFar, 7, std::vector<Fate>(7, Fate::kPending)},
        IsolationCase{"keys_of_64_bits_fall_back_to_the_index", far_points(8), kFar, 0,
                      std::vector<Fate>(8, Fate::kPending)},
        IsolationCase{"near_records_stay_pending",
                      {point(-kFar, 0, 0.9f), point(kFar, kFar, 0.8f), point(kFar, kFar, 0.7f)},
                      kFar,
                      1,
                      {Fate::kKept, Fate::kPending, Fate::kPending}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
