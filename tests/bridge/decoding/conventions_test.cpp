// The families' validation conventions and end-to-end heads, through the
// decoding layer: multi-label candidates, the strict tests, the best class
// of the products, class-offset suppression, the overlap as a double, the
// cap, no suppression; each held to the literal reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bits.h"
#include "decoding.h"
#include "format_tensors.h"
#include "literal_decoding.h"
#include "output_format.h"
#include "pipeline.h"
#include "suppression_settings.h"

namespace {

using lumeno::FormatOption;
using lumeno::Grouping;
using lumeno::OutputFormat;
using lumeno::OverlapRule;
using lumeno::SuppressionSettings;

constexpr int kRows = 0;
constexpr int kColumns = static_cast<int>(FormatOption::kColumns);
constexpr int kNoObjectness = static_cast<int>(FormatOption::kWithoutObjectness);
constexpr int kUint8 = static_cast<int>(FormatOption::kUint8);
constexpr int kInt8 = static_cast<int>(FormatOption::kInt8);
constexpr int kPixels = static_cast<int>(FormatOption::kBoxesInPixels);
constexpr int kEndToEnd = static_cast<int>(FormatOption::kEndToEnd);

// Today's behaviour: at least the threshold, best class, by class, IoU, no cap.
SuppressionSettings defaults(double conf, double overlap) {
    return {conf, overlap, OverlapRule::kIou, Grouping::kByClass, 0, false, 0.0f, false, false, true};
}

// What the families' validation functions do.
SuppressionSettings families(double conf, double overlap) {
    SuppressionSettings settings = defaults(conf, overlap);
    settings.multi_label = true;
    settings.class_offset = 7680.0f;
    settings.strict_thresholds = true;
    settings.best_class_of_products = true;
    settings.max_detections = 300;
    return settings;
}

OutputFormat format_of(int anchors, int classes, int options, float scale = 1.0f, int zero_point = 0) {
    return fake_jni::checked({anchors, classes, options, scale, zero_point, 640, 640});
}

// Float32 rows, anchor after anchor.
std::vector<unsigned char> float_tensor(const std::vector<float>& values) {
    std::vector<unsigned char> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

struct Result {
    std::vector<float> rows;
    std::vector<int> anchors;
};

Result detected(const std::vector<unsigned char>& tensor, const OutputFormat& format,
                const SuppressionSettings& settings) {
    lumeno::Candidates candidates;
    lumeno::decode(&candidates, tensor.data(), format, lumeno::selection_of(settings));
    const lumeno::KeptCandidates kept = lumeno::kept_candidates(candidates, format, settings);
    Result result;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const lumeno::ResultRow row = kept.row(k);
        result.rows.insert(result.rows.end(), row.begin(), row.end());
        result.anchors.push_back(static_cast<int>(kept.anchor(k)));
    }
    return result;
}

std::vector<float> labels_of(const Result& result) {
    std::vector<float> labels;
    for (std::size_t k = 5; k < result.rows.size(); k += 6) {
        labels.push_back(result.rows[k]);
    }
    return labels;
}

// Rows in pixels without objectness, 3 classes: box, then the class scores.
TEST(MultiLabel, EveryPassingClassIsACandidateInAnchorThenClassOrder) {
    const OutputFormat format = format_of(3, 3, kRows | kNoObjectness | kPixels);
    const auto tensor = float_tensor({
        10, 10, 4, 4, 0.5f, 0.1f, 0.3f,   // classes 0 and 2
        50, 50, 4, 4, 0.1f, 0.1f, 0.1f,   // none
        90, 90, 4, 4, 0.2f, 0.7f, 0.1f,   // class 1 only
    });
    SuppressionSettings settings = defaults(0.25, 0.5);
    settings.multi_label = true;
    lumeno::Candidates candidates;
    lumeno::decode(&candidates, tensor.data(), format, lumeno::selection_of(settings));
    ASSERT_EQ(candidates.records.size(), 3u);
    EXPECT_EQ(candidates.anchors, (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(candidates.records[0].label, 0);
    EXPECT_EQ(candidates.records[1].label, 2);
    EXPECT_EQ(candidates.records[2].label, 1);
    // Result order is by score: 0.7, 0.5, 0.3; each keeps its anchor.
    const Result result = detected(tensor, format, settings);
    EXPECT_EQ(result.anchors, (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(labels_of(result), (std::vector<float>{1, 0, 2}));
}

struct StrictCase {
    const char* name;
    int options;
    std::vector<float> anchor;
    bool kept_at_least;
    bool kept_strict;
};

// A value exactly at the threshold: kept by >=, dropped by >; one float
// above passes both.
TEST(StrictThresholds, AValueAtTheThresholdPassesOnlyAtLeast) {
    const float at = 0.25f, above = std::nextafter(0.25f, 1.0f);
    const StrictCase cases[] = {
        {"objectness at", kRows | kPixels, {10, 10, 4, 4, at, 1.0f}, true, false},
        {"product at", kRows | kPixels, {10, 10, 4, 4, 1.0f, at}, true, false},
        {"score at", kRows | kPixels | kNoObjectness, {10, 10, 4, 4, at}, true, false},
        {"score above", kRows | kPixels | kNoObjectness, {10, 10, 4, 4, above}, true, true},
        {"product above", kRows | kPixels, {10, 10, 4, 4, 1.0f, above}, true, true},
    };
    for (const StrictCase& c : cases) {
        const OutputFormat format = format_of(1, 1, c.options);
        const auto tensor = float_tensor(c.anchor);
        for (const bool multi_label : {false, true}) {
            SuppressionSettings settings = defaults(0.25, 0.5);
            settings.multi_label = multi_label;
            EXPECT_EQ(detected(tensor, format, settings).anchors.size(), c.kept_at_least ? 1u : 0u) << c.name;
            settings.strict_thresholds = true;
            EXPECT_EQ(detected(tensor, format, settings).anchors.size(), c.kept_strict ? 1u : 0u) << c.name;
        }
    }
}

// The strict confidence test compares in float32: float32(0.001) lies above
// 0.001, so a score of exactly that float fails as the peers' > fails it.
TEST(StrictThresholds, ConfidenceIsComparedInFloat32) {
    const OutputFormat format = format_of(1, 1, kRows | kPixels | kNoObjectness);
    const auto tensor = float_tensor({10, 10, 4, 4, 0.001f});
    SuppressionSettings settings = defaults(0.001, 0.5);
    settings.strict_thresholds = true;
    EXPECT_TRUE(detected(tensor, format, settings).anchors.empty());
    settings.strict_thresholds = false;
    EXPECT_EQ(detected(tensor, format, settings).anchors.size(), 1u);
}

// Two class scores a < b, one float apart, whose products with the
// objectness round to one float: the raw best class is b's, the first
// largest product a's. (Quantized scores lie a scale apart, far more than a
// product's rounding, so only float32 shows it.)
TEST(BestClassOfProducts, TiedProductsTakeTheFirstClass) {
    const float a = float_of(1065185490), b = std::nextafter(a, 1.0f), objectness = 0.49f;
    ASSERT_EQ(bits_of(objectness * a), bits_of(objectness * b));
    const OutputFormat format = format_of(1, 2, kRows | kPixels);
    const auto tensor = float_tensor({10, 10, 4, 4, objectness, a, b});
    SuppressionSettings settings = defaults(0.1, 0.5);
    EXPECT_EQ(labels_of(detected(tensor, format, settings)), (std::vector<float>{1}));
    settings.best_class_of_products = true;
    const Result products = detected(tensor, format, settings);
    EXPECT_EQ(labels_of(products), (std::vector<float>{0}));
    EXPECT_EQ(bits_of(products.rows[4]), bits_of(objectness * b));
}

// Rows in pixels without objectness, 80 classes, both boxes of class 79.
// On the decoded corners B's IoU with A is 0.603; moved by 79 x 7680 =
// 606720, where floats are 1/16 apart, B's bottom 6.03 becomes 6 and the
// IoU 0.6, no longer above 0.601.
TEST(ClassOffset, CoarserCornersChangeADecisionAndTheDecodedCornersReturn) {
    const int classes = 80;
    const float height = 6.03f;
    const std::vector<float> boxes[] = {{5, 5, 10, 10}, {5, height * 0.5f, 10, height}};
    const float scores[] = {0.9f, 0.8f};
    std::vector<float> values;
    for (int anchor = 0; anchor < 2; ++anchor) {
        values.insert(values.end(), boxes[anchor].begin(), boxes[anchor].end());
        for (int k = 0; k < classes; ++k) {
            values.push_back(k == 79 ? scores[anchor] : 0.0f);
        }
    }
    const OutputFormat format = format_of(2, classes, kRows | kPixels | kNoObjectness);
    const auto tensor = float_tensor(values);
    SuppressionSettings settings = defaults(0.25, 0.601);
    EXPECT_EQ(detected(tensor, format, settings).anchors, (std::vector<int>{0}));
    settings.class_offset = 7680.0f;
    const Result offset = detected(tensor, format, settings);
    ASSERT_EQ(offset.anchors, (std::vector<int>{0, 1}));
    EXPECT_EQ(bits_of(offset.rows[6 + 3]), bits_of(height));
    // Class-agnostic, the offset is not applied: the decoded IoU decides.
    settings.grouping = Grouping::kClassAgnostic;
    EXPECT_EQ(detected(tensor, format, settings).anchors, (std::vector<int>{0}));
}

// A (0, 0, 10, 10) and B (0, 0, 10, 6): IoU 60 / 100, exactly float32(0.6),
// which lies above the double 0.6.
TEST(OverlapAsADouble, AnOverlapOfFloat32SixTenthsIsSuppressedOnlyBeyondTheDouble) {
    const OutputFormat format = format_of(2, 1, kRows | kPixels | kNoObjectness);
    const auto tensor = float_tensor({5, 5, 10, 10, 0.9f, 5, 3, 10, 6, 0.8f});
    SuppressionSettings settings = defaults(0.25, 0.6);
    EXPECT_EQ(detected(tensor, format, settings).anchors.size(), 2u);
    settings.strict_thresholds = true;
    EXPECT_EQ(detected(tensor, format, settings).anchors.size(), 1u);
    // A float threshold, widened: the same float on both sides.
    settings.overlap = static_cast<double>(0.6f);
    EXPECT_EQ(detected(tensor, format, settings).anchors.size(), 2u);
}

// Five apart boxes of descending score; the cap keeps the first N.
TEST(Cap, KeepsTheFirstDetections) {
    std::vector<float> values;
    for (int k = 0; k < 5; ++k) {
        values.insert(values.end(), {50.0f * static_cast<float>(k) + 10, 10, 8, 8, 0.9f - 0.1f * static_cast<float>(k)});
    }
    const OutputFormat format = format_of(5, 1, kRows | kPixels | kNoObjectness);
    const auto tensor = float_tensor(values);
    const struct {
        int cap;
        std::vector<int> anchors;
    } cases[] = {{0, {0, 1, 2, 3, 4}}, {1, {0}}, {4, {0, 1, 2, 3}}, {5, {0, 1, 2, 3, 4}}, {6, {0, 1, 2, 3, 4}}};
    for (const auto& c : cases) {
        SuppressionSettings settings = defaults(0.25, 0.5);
        settings.max_detections = c.cap;
        EXPECT_EQ(detected(tensor, format, settings).anchors, c.anchors) << c.cap;
    }
}

// Without suppression every candidate stays, by score, equal scores the
// earlier anchor first.
TEST(WithoutSuppression, EveryCandidateInResultOrder) {
    const OutputFormat format = format_of(3, 1, kRows | kPixels | kNoObjectness);
    const auto tensor = float_tensor({10, 10, 8, 8, 0.5f, 10, 10, 8, 8, 0.9f, 10, 10, 8, 8, 0.5f});
    SuppressionSettings settings = defaults(0.25, 0.5);
    EXPECT_EQ(detected(tensor, format, settings).anchors, (std::vector<int>{1}));
    settings.suppress = false;
    EXPECT_EQ(detected(tensor, format, settings).anchors, (std::vector<int>{1, 0, 2}));
}

// End-to-end rows: corners, score, class. A row passes on its score when its
// class is a whole number below the class count.
TEST(EndToEnd, RowsPassOnScoreAndAKnownClass) {
    const float nan = std::nanf("");
    const OutputFormat format = format_of(7, 3, kEndToEnd);
    EXPECT_FALSE(format.objectness);
    EXPECT_EQ(format.values_per_anchor(), 6u);
    const auto tensor = float_tensor({
        0.1f, 0.2f, 0.3f, 0.4f, 0.9f, 2,     // kept
        0.1f, 0.2f, 0.3f, 0.4f, 0.2f, 1,     // below the threshold
        0.1f, 0.2f, 0.3f, 0.4f, 0.8f, 3,     // no such class
        0.1f, 0.2f, 0.3f, 0.4f, 0.8f, -1,    // no such class
        0.1f, 0.2f, 0.3f, 0.4f, 0.8f, 1.5f,  // not a class
        0.1f, 0.2f, 0.3f, 0.4f, 0.8f, nan,   // not a class
        0.1f, 0.2f, 0.3f, 0.4f, 0.95f, 0,    // kept, first
    });
    // No suppression on the OutputFormat path, though the boxes coincide.
    lumeno::Candidates candidates;
    lumeno::decode(&candidates, tensor.data(), format, 0.25f);
    const lumeno::KeptCandidates kept = lumeno::kept_candidates(candidates, format, 0.5f);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.anchor(0), 6u);
    EXPECT_EQ(kept.anchor(1), 0u);
    const lumeno::ResultRow row = kept.row(1);
    const std::vector<float> expected{0.1f * 640, 0.2f * 640, 0.3f * 640, 0.4f * 640, 0.9f, 2};
    EXPECT_TRUE(same_bits(std::vector<float>(row.begin(), row.end()), expected));
    // Suppressed when the settings ask for it.
    EXPECT_EQ(detected(tensor, format, defaults(0.25, 0.5)).anchors, (std::vector<int>{6, 0}));
    SuppressionSettings agnostic = defaults(0.25, 0.5);
    agnostic.grouping = Grouping::kClassAgnostic;
    EXPECT_EQ(detected(tensor, format, agnostic).anchors, (std::vector<int>{6}));
}

TEST(EndToEnd, KeypointsFollowTheSixValues) {
    const OutputFormat format = fake_jni::checked({300, 80, kEndToEnd, 1.0f, 0, 640, 640, 17, 3, 0});
    EXPECT_EQ(format.first_keypoint_value(), 6u);
    EXPECT_EQ(format.values_per_anchor(), 6u + 51u);
}

struct DifferentialCase {
    int anchors;
    int classes;
    int options;
    float scale;
    int zero_point;
};

// The fast path and the literal reference, bit for bit, on random tensors
// with ties, NaNs and values at the threshold, under each setting alone and
// all of them together.
TEST(ConventionsDifferential, FastPathEqualsTheReference) {
    const DifferentialCase formats[] = {
        {300, 3, kRows, 1.0f, 0},
        {300, 3, kRows | kUint8, 1.0f / 64, 0},
        {200, 4, kColumns | kNoObjectness | kInt8, 1.0f / 64, -100},
        {200, 2, kColumns | kNoObjectness | kPixels, 1.0f, 0},
        {150, 80, kRows | kUint8, 1.0f / 32, 0},
        {300, 3, kEndToEnd, 1.0f, 0},
        {300, 3, kEndToEnd | kUint8, 1.0f / 8, 0},
    };
    std::vector<SuppressionSettings> settings;
    for (const double conf : {0.001, 0.25, 0.5}) {
        for (const double overlap : {0.45, 0.6}) {
            settings.push_back(defaults(conf, overlap));
            settings.push_back(families(conf, overlap));
            SuppressionSettings each = defaults(conf, overlap);
            each.multi_label = true;
            settings.push_back(each);
            each = defaults(conf, overlap);
            each.strict_thresholds = true;
            each.rule = OverlapRule::kOwnArea;
            settings.push_back(each);
            each = defaults(conf, overlap);
            each.best_class_of_products = true;
            each.max_detections = 7;
            settings.push_back(each);
            each = defaults(conf, overlap);
            each.class_offset = 7680.0f;
            settings.push_back(each);
            each = families(conf, overlap);
            each.grouping = Grouping::kClassAgnostic;
            each.suppress = conf > 0.3;
            settings.push_back(each);
        }
    }
    std::uint64_t seed = 30;
    for (const DifferentialCase& c : formats) {
        const OutputFormat format = format_of(c.anchors, c.classes, c.options, c.scale, c.zero_point);
        const auto tensor = fake_jni::tensor_for(format, ++seed);
        for (const SuppressionSettings& s : settings) {
            const Result fast = detected(tensor, format, s);
            const lumeno::LiteralDetections literal = lumeno::literal_detections(tensor.data(), format, s);
            ASSERT_TRUE(same_bits(fast.rows, literal.rows))
                << "options " << c.options << " conf " << s.confidence << " multi " << s.multi_label << " strict "
                << s.strict_thresholds << " offset " << s.class_offset << ": " << fast.rows.size() / 6 << " vs "
                << literal.rows.size() / 6;
            ASSERT_EQ(fast.anchors, literal.anchors);
        }
    }
}

}  // namespace
