// The two overlap rules side by side: pairs of boxes, the higher-scored one
// kept first, where the rules differ and where they agree. The fast
// suppression and the reference of each rule must both give the outcome.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "bits.h"
#include "literal_nms.h"
#include "lumeno/suppression.h"
#include "suppress.h"

namespace {

using lumeno::OverlapRule;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Above 2^24 floats are 2 apart, so low - 1 is not exact: an inclusive
// extent must be formed as (high - low) + 1, not as high - (low - 1).
constexpr float k2To24 = 16777216.0f;

struct BoxPair {
    const char* name;
    bbox kept;   // scored higher, kept first
    bbox other;  // scored lower
    float threshold;
    bool own_area_removes;
    bool union_removes;
};

void PrintTo(const BoxPair& pair, std::ostream* out) { *out << pair.name; }

bbox box(float x1, float y1, float x2, float y2) { return bbox{x1, y1, x2, y2, 0.5f, 0}; }

bbox scored_higher(bbox record) {
    record.score = 0.9f;
    record.label = 1;
    return record;
}

class OverlapRules : public ::testing::TestWithParam<BoxPair> {};

TEST_P(OverlapRules, RemoveTheLowerScoredBoxOnlyAboveTheThreshold) {
    const BoxPair& pair = GetParam();
    const bbox kept = scored_higher(pair.kept);
    const std::vector<bbox> records{pair.other, kept};
    for (const auto& [rule, removes] : {std::pair{OverlapRule::kOwnArea, pair.own_area_removes},
                                        std::pair{OverlapRule::kIou, pair.union_removes}}) {
        const std::vector<bbox> expected = removes ? std::vector<bbox>{kept} : std::vector<bbox>{kept, pair.other};
        const char* name = rule == OverlapRule::kIou ? "union" : "own area";
        EXPECT_TRUE(same_bits(lumeno::suppress(records, pair.threshold, rule), expected)) << name;
        EXPECT_TRUE(same_bits(lumeno::literal_suppress(records, pair.threshold, rule), expected)) << name;
    }
}

// Inclusive areas for the own-area rule, plain ones for the union rule.
INSTANTIATE_TEST_SUITE_P(
    Pairs, OverlapRules,
    ::testing::Values(
        // 400 inclusive, 361 plain, around 100 inclusive, 81 plain: 1 against 81 / 361.
        BoxPair{"small_inside_large", box(0, 0, 19, 19), box(0, 0, 9, 9), 0.45f, true, false},
        // 100 / 400 against 81 / 361.
        BoxPair{"large_around_small", box(0, 0, 9, 9), box(0, 0, 19, 19), 0.45f, false, false},
        BoxPair{"twins_below_one", box(0, 0, 9, 9), box(0, 0, 9, 9), 0.99f, true, true},
        BoxPair{"twins_at_one", box(0, 0, 9, 9), box(0, 0, 9, 9), 1.0f, false, false},
        // One shared column: 10 / 100 against 0 / 162.
        BoxPair{"edge_touching", box(0, 0, 9, 9), box(9, 0, 18, 9), 0.0f, true, false},
        // 66 / 121 against 50 / 150.
        BoxPair{"half_overlap_between", box(0, 0, 10, 10), box(5, 0, 15, 10), 0.4f, true, false},
        BoxPair{"half_overlap_below_both", box(0, 0, 10, 10), box(5, 0, 15, 10), 0.3f, true, true},
        // 6 / 6 against 2 / (4 + 2 - 2), exactly the threshold.
        BoxPair{"union_ratio_at_threshold", box(0, 0, 4, 1), box(0, 0, 2, 1), 0.5f, true, false},
        // The union as (a + b) - i rounds below a + (b - i) and (a - i) + b,
        // so its ratio alone is not above its own value.
        BoxPair{"union_rounded_in_order", box(5.296875f, 77.96875f, 90.515625f, 186.203125f),
                box(2.71875f, 18.640625f, 124.078125f, 85.5625f), 0x1.3d7aaap-5f, true, false},
        // Area 1 against 0 / 0.
        BoxPair{"same_point", box(3, 3, 3, 3), box(3, 3, 3, 3), 0.45f, true, false},
        // 0 / 1 against 0 / 0, below a negative threshold.
        BoxPair{"points_apart_negative_threshold", box(0, 0, 0, 0), box(5, 5, 5, 5), -0.5f, true, false},
        BoxPair{"apart_negative_threshold", box(0, 0, 9, 9), box(20, 20, 29, 29), -0.5f, true, true},
        BoxPair{"inverted_other", box(0, 0, 9, 9), box(6, 0, 4, 9), 0.0f, false, false},
        // Width 2^-140, a subnormal, and so is the plain area: a ratio of 1
        // under both rules, but 0 / 0 under the union rule where subnormals
        // are flushed to zero.
        BoxPair{"subnormal_width", box(0, 0, 0x1p-140f, 9), box(0, 0, 0x1p-140f, 9), 0.5f, true, true},
        BoxPair{"nan_edge", box(0, 0, 9, 9), box(0, 0, kNaN, 9), -0.5f, false, false},
        // Clipped to [2^24 + 4, 2^24 + 4]: one column, which 2^24 + 4 - (2^24 + 3)
        // would round away, 2^24 + 3 rounding to 2^24 + 4.
        BoxPair{"edge_touching_above_2_to_24", box(k2To24 + 4, 0, k2To24 + 8, 9), box(k2To24 + 2, 0, k2To24 + 4, 9),
                0.0f, true, false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
