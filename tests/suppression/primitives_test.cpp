/*
 * Holds the column primitives of the suppression to exact results on small inputs: arithmetic,
 * inclusive areas, selection, copying and erasing by position, and reading one coordinate out of
 * records. Operations that fit a two-column signature share one table, whose test runs the
 * operation, compares the result and then checks that both arguments kept their bits. Erasing has
 * a table of its own, and the other primitives are called directly. Inputs that break a
 * precondition must end in an exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "bits.h"
#include "lumeno/suppression.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

using Columns = std::vector<float>;
using Positions = std::vector<int>;

// std::to_string gives six decimals, so neighbouring floats can print alike; the bit pattern after
// the slash tells them apart.
std::string describe(const Columns& values) {
    std::string text = "{";
    for (const float v : values) {
        text += std::to_string(v) + "/" + std::to_string(bits_of(v)) + " ";
    }
    return text + "}";
}

struct ColumnCase {
    const char* name;
    std::function<Columns(const Columns&, const Columns&)> operation;
    Columns a, b, expected;
};

void PrintTo(const ColumnCase& c, std::ostream* out) { *out << c.name; }

class ColumnArithmetic : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnArithmetic, GivesExactBitsAndLeavesArgumentsAlone) {
    const ColumnCase& c = GetParam();
    // Copied before the call, so an operation that writes into its input is caught by the two bit
    // comparisons at the end.
    const Columns a_before = c.a, b_before = c.b;
    const Columns result = c.operation(c.a, c.b);
    EXPECT_TRUE(same_values(result, c.expected)) << describe(result) << " vs " << describe(c.expected);
    EXPECT_TRUE(same_bits(c.a, a_before));
    EXPECT_TRUE(same_bits(c.b, b_before));
}

// The table passes two columns, so the scalar of Maximum and Minimum travels as the first element
// of s, which must not be empty.
Columns maximum_of_first(const Columns& s, const Columns& v) { return Maximum(s[0], v); }
Columns minimum_of_first(const Columns& s, const Columns& v) { return Minimum(s[0], v); }
Columns area_of_box(const Columns& ltrb, const Columns&) {
    return ComputeArea({ltrb[0]}, {ltrb[1]}, {ltrb[2]}, {ltrb[3]});
}

// Subtract adds one for inclusive edges: 10 - 4 + 1 = 7. The scalar replaces an element only when
// strictly beyond it, so a NaN on either side, or zeros of opposite sign, leave the element. An
// area is the product of both inclusive extents, 10 * 5 = 50, and is not clamped: -2 and -2 give
// 4, -2 and 10 give -20.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnArithmetic,
    ::testing::Values(
        ColumnCase{"subtract_adds_one", Subtract, {10, 2, 3}, {4, 5, 3}, {7, -2, 1}},
        ColumnCase{"subtract_empty_ignores_b", Subtract, {}, {1, 2}, {}},
        ColumnCase{"multiply_follows_a", Multiply, {2, 3}, {4, 5, 6}, {8, 15}},
        ColumnCase{"divide_numerator_first", Divide, {6}, {3}, {2}},
        ColumnCase{"divide_by_zero", Divide, {1, -1, 0}, {0, 0, 0}, {kInf, -kInf, kNaN}},
        ColumnCase{"maximum_nan_passes", maximum_of_first, {0}, {-1, 0, 2, kNaN}, {0, 0, 2, kNaN}},
        ColumnCase{"maximum_nan_scalar", maximum_of_first, {kNaN}, {1, 2}, {1, 2}},
        ColumnCase{"maximum_keeps_minus_zero", maximum_of_first, {0.0f}, {-0.0f}, {-0.0f}},
        ColumnCase{"maximum_empty", maximum_of_first, {3}, {}, {}},
        ColumnCase{"minimum_nan_passes", minimum_of_first, {5}, {7, 5, 3, kNaN}, {5, 5, 3, kNaN}},
        ColumnCase{"minimum_keeps_plus_zero", minimum_of_first, {-0.0f}, {0.0f}, {0.0f}},
        ColumnCase{"area_inclusive", area_of_box, {0, 0, 9, 4}, {}, {50}},
        ColumnCase{"area_point", area_of_box, {3, 3, 3, 3}, {}, {1}},
        ColumnCase{"area_zero_width", area_of_box, {5, 0, 4, 9}, {}, {0}},
        ColumnCase{"area_inverted_both", area_of_box, {5, 5, 2, 2}, {}, {4}},
        ColumnCase{"area_inverted_one", area_of_box, {5, 0, 2, 9}, {}, {-20}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ComputeArea, LengthFollowsTheLeftColumn) {
    EXPECT_TRUE(same_bits(ComputeArea({0, 1}, {0, 0, 7}, {1, 1, 7}, {1, 3, 7}), Columns{4, 4}));
    EXPECT_TRUE(ComputeArea({}, {1}, {2}, {3}).empty());
}

TEST(ComputeArea, RoundsEachStepToSinglePrecision) {
    // 16777216 + 1 rounds back to 16777216 in single precision.
    EXPECT_EQ(bits_of(ComputeArea({0}, {0}, {16777216.0f}, {0})[0]), bits_of(16777216.0f));
}

// A comparison with NaN is false, so a NaN element is not listed and a NaN threshold lists
// nothing.
TEST(WhereLarger, IsStrictAndSkipsNaN) {
    EXPECT_EQ(WhereLarger({0.25f, 0.5f, 0.75f, kNaN, 1}, 0.5f), (Positions{2, 4}));
    EXPECT_TRUE(WhereLarger({0.25f, 0.5f, 1}, kNaN).empty());
    EXPECT_TRUE(WhereLarger({}, 0).empty());
}

TEST(CopyByIndexes, FollowsThePositions) {
    EXPECT_TRUE(same_bits(CopyByIndexes({10, 20, 30}, {2, 0, 2}), Columns{30, 10, 30}));
    EXPECT_TRUE(CopyByIndexes({10, 20, 30}, {}).empty());
}

TEST(RemoveLast, DropsOnlyTheLastElement) {
    EXPECT_EQ(RemoveLast({4, 8, 15}), (Positions{4, 8}));
    EXPECT_TRUE(RemoveLast({4}).empty());
}

struct RemovalCase {
    Positions list, positions, expected;
};

void PrintTo(const RemovalCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.list) << " minus " << ::testing::PrintToString(c.positions);
}

class RemoveByIndexesCases : public ::testing::TestWithParam<RemovalCase> {};

// Entry k is erased at positions[k] - k, since k elements have gone before it. For {1, 3} that is
// 1 and then 2, the original 13. For {2, 2} it is 2 and then 1, which takes 12 and 11 and leaves
// {10, 13}.
TEST_P(RemoveByIndexesCases, ErasesAtPositionMinusK) {
    EXPECT_EQ(RemoveByIndexes(GetParam().list, GetParam().positions), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveByIndexesCases,
    ::testing::Values(RemovalCase{{10, 11, 12, 13, 14}, {1, 3}, {10, 12, 14}},
                      RemovalCase{{10, 11, 12, 13, 14}, {0, 1, 2, 3, 4}, {}},
                      RemovalCase{{10, 11, 12}, {2}, {10, 11}},
                      RemovalCase{{10, 11, 12}, {}, {10, 11, 12}},
                      // Not ascending: the rule, not "the listed positions".
                      RemovalCase{{10, 11, 12, 13}, {2, 2}, {10, 13}}));

// The codes do not follow the field order x1, y1, x2, y2: code 1 reads x2 and code 2 reads y1.
TEST(GetPointFromRect, CodesNameLeftRightTopBottom) {
    const std::vector<bbox> records{{1, 2, 3, 4, 0.5f, 1}, {5, 6, 7, 8, 0.25f, 2}};
    const Columns expected[] = {{1, 5}, {3, 7}, {2, 6}, {4, 8}};
    for (int code = 0; code < 4; ++code) {
        EXPECT_TRUE(same_bits(GetPointFromRect(records, code), expected[code])) << code;
    }
    EXPECT_TRUE(GetPointFromRect({}, 2).empty());
}

// Short columns, an empty list and an unknown code give invalid_argument, a bad position
// out_of_range. Removing {0, 0} fails on its second entry, whose place is 0 - 1 = -1.
TEST(BrokenPreconditions, AreReportedInsteadOfReadOutOfBounds) {
    EXPECT_THROW(Subtract({1, 2}, {1}), std::invalid_argument);
    EXPECT_THROW(Multiply({1, 2}, {}), std::invalid_argument);
    EXPECT_THROW(Divide({1}, {}), std::invalid_argument);
    EXPECT_THROW(ComputeArea({1, 2}, {1, 2}, {1, 2}, {1}), std::invalid_argument);
    EXPECT_THROW(CopyByIndexes({1, 2}, {2}), std::out_of_range);
    EXPECT_THROW(CopyByIndexes({1, 2}, {-1}), std::out_of_range);
    EXPECT_THROW(RemoveLast({}), std::invalid_argument);
    EXPECT_THROW(RemoveByIndexes({1, 2}, {0, 0}), std::out_of_range);
    EXPECT_THROW(RemoveByIndexes({1, 2}, {2}), std::out_of_range);
    EXPECT_THROW(GetPointFromRect({{1, 2, 3, 4, 1, 0}}, 4), std::invalid_argument);
}

}  // namespace
