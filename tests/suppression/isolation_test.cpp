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

constexpr float kFar = 1099511627776.0f;  // 2^40, the largest coordinate the pass indexes

bbox point(float x, float y, float score) { return bbox{x, y, x, y, score, 0}; }

struct IsolationCase {
    const char* name;
    std::vector<bbox> records;
    std::size_t isolated;
    // With every record isolated the pass marks none: nothing is left to suppress.
    std::vector<Fate> expected;
};

void PrintTo(const IsolationCase& c, std::ostream* out) { *out << c.name; }

class IsolationPass : public ::testing::TestWithParam<IsolationCase> {};

// Points of no extent, so cells are 2^40 / 2^29 wide: corners at -2^40 and
// 2^40 take 31 bits of column and 0 to 2^40 30 bits of row. Three records
// take 2 bits of position, 63 bits in all; four take 3, and a cell key of
// 64 bits would leave no room above it for the end marker, so the pass
// leaves those records to the index.
TEST_P(IsolationPass, KeepsTheIsolatedRecordsItCanSort) {
    const IsolationCase& c = GetParam();
    std::vector<Fate> fates(c.records.size(), Fate::kPending);

    const std::size_t isolated = lumeno::keep_isolated(c.records, kFar, fates);

    EXPECT_EQ(isolated, c.isolated);
    EXPECT_EQ(fates, c.expected);
    EXPECT_TRUE(same_bits(nms(c.records, 0.45f), literal_nms(c.records, 0.45f)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsolationPass,
    ::testing::Values(
        IsolationCase{"keys_of_63_bits_are_sorted",
                      {point(-kFar, 0, 0.9f), point(kFar, kFar, 0.8f), point(-kFar, kFar, 0.7f)},
                      3,
                      {Fate::kPending, Fate::kPending, Fate::kPending}},
        IsolationCase{"keys_of_64_bits_fall_back_to_the_index",
                      {point(-kFar, 0, 0.9f), point(kFar, kFar, 0.8f), point(-kFar, kFar, 0.7f),
                       point(kFar, 0, 0.6f)},
                      0,
                      {Fate::kPending, Fate::kPending, Fate::kPending, Fate::kPending}},
        IsolationCase{"near_records_stay_pending",
                      {point(-kFar, 0, 0.9f), point(kFar, kFar, 0.8f), point(kFar, kFar, 0.7f)},
                      1,
                      {Fate::kKept, Fate::kPending, Fate::kPending}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
