// The float bounds that stand for double thresholds.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "bits.h"
#include "thresholds.h"

namespace {

using lumeno::confidence_bound;
using lumeno::largest_float_not_above;
using lumeno::overlap_bound;

// float32(0.6) lies above 0.6: an overlap of exactly that float is beyond
// the double 0.6, and not beyond the float threshold 0.6f.
TEST(OverlapBound, AnOverlapOfFloat32SixTenthsIsBeyondTheDoubleOnly) {
    const float overlap = 0.6f;
    ASSERT_GT(static_cast<double>(overlap), 0.6);
    EXPECT_TRUE(overlap > overlap_bound(0.6, true));
    EXPECT_FALSE(overlap > overlap_bound(0.6, false));
    // The float just below float32(0.6) is below the double as well.
    EXPECT_FALSE(std::nextafter(overlap, 0.0f) > overlap_bound(0.6, true));
}

// A double that is a float is its own bound, under either test.
TEST(OverlapBound, AWidenedFloatIsItsOwnBound) {
    for (const float t : {0.45f, 0.6f, 0.65f, 0.0f, 1.0f}) {
        EXPECT_EQ(bits_of(overlap_bound(t, true)), bits_of(t));
        EXPECT_EQ(bits_of(overlap_bound(t, false)), bits_of(t));
    }
}

struct Below {
    double t;
    float expected;
};

TEST(LargestFloatNotAbove, RoundsTowardMinusInfinity) {
    const Below cases[] = {
        {0.6, std::nextafter(0.6f, 0.0f)},
        {-0.6, -0.6f},
        {0.25, 0.25f},
        {1e300, FLT_MAX},
        {-1e300, -INFINITY},
        {INFINITY, INFINITY},
        {static_cast<double>(FLT_TRUE_MIN) / 2, 0.0f},
    };
    for (const Below& c : cases) {
        EXPECT_EQ(bits_of(largest_float_not_above(c.t)), bits_of(c.expected)) << c.t;
    }
    EXPECT_TRUE(std::isnan(largest_float_not_above(NAN)));
}

// Strict: a score equal to the threshold's float fails, the next one passes;
// at least: the equal score passes.
TEST(ConfidenceBound, StrictMovesTheBoundOneFloatUp) {
    for (const double t : {0.001, 0.25, 0.6}) {
        const auto at = static_cast<float>(t);
        EXPECT_FALSE(at >= confidence_bound(t, true)) << t;
        EXPECT_TRUE(std::nextafter(at, 1.0f) >= confidence_bound(t, true)) << t;
        EXPECT_TRUE(at >= confidence_bound(t, false)) << t;
        EXPECT_FALSE(std::nextafter(at, 0.0f) >= confidence_bound(t, false)) << t;
    }
}

}  // namespace
