// detector through the fake JNIEnv: which rows become which records, what
// is written back into the tensor, and what a C++ caller gets on failure.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "lumeno/bridge.h"
#include "allocation_failures.h"
#include "bits.h"
#include "example_rows.h"
#include "fake_jni.h"
#include "native_methods.h"
#include "original_geometry.h"

namespace {

using fake_jni::FakeJvm;
using fake_jni::floats_of;
using fake_jni::Object;
using fake_jni::tensor_row;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
using lumeno::original::kRows;
// The malformed-tensor test nulls this row and spells the number 17 out in its expected message,
// so the two change together.
constexpr int kRowUnderTest = 17;
// 0.9f * 0.8f in single precision, one step below 0.72f.
const float kWorkedScore = 0.71999997f;
// Label 1 adds 7680 to each coordinate, so the box itself is 288, 96, 352, 224: centre 320, 160
// and size 64 x 128 in a 640 input.
const bbox kWorkedRecord{7968, 7776, 8032, 7904, kWorkedScore, 1};

// Score NaNs are computed, so any NaN matches; labels must be equal.
bool same_records(const std::vector<bbox>& a, const std::vector<bbox>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::vector<float> left{a[i].x1, a[i].y1, a[i].x2, a[i].y2, a[i].score};
        const std::vector<float> right{b[i].x1, b[i].y1, b[i].x2, b[i].y2, b[i].score};
        if (!same_values(left, right) || a[i].label != b[i].label) return false;
    }
    return true;
}

// The tests pass the tensor as a new local reference and do not delete it themselves, so 0 live
// references means that detector deleted the one it was handed as well as those it took.
void expect_everything_given_back(const FakeJvm& jvm) {
    EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
    EXPECT_EQ(jvm.outstanding_elements(), 0);
    EXPECT_EQ(jvm.live_local_refs(), 0) << "tensor, batch and row references must all be deleted";
    // Tensor, batch and one row make 3. A loop that kept its row references until the end could
    // still finish with 0 live ones, but would climb far beyond this peak.
    EXPECT_LE(jvm.peak_local_refs(), 3);
}

// One row and what detector must make of it. An empty expected list means that the row is dropped;
// threshold applies to the objectness and also to the score.
struct RowCase {
    const char* name;
    std::vector<float> row;
    int input_size;
    float threshold;
    std::vector<bbox> expected;
    // Empty when the row must come back unchanged.
    std::vector<float> row_after;
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.name; }

class DecodesOneRow : public ::testing::TestWithParam<RowCase> {};

// Every other row has a NaN objectness, which no threshold lets through.
TEST_P(DecodesOneRow, IntoTheExpectedRecordAndWriteBack) {
    const RowCase& c = GetParam();
    FakeJvm jvm;
    Object* tensor = jvm.make_tensor(kRows, 10, kNaN);
    tensor_row(tensor, kRowUnderTest)->floats.assign(c.row.begin(), c.row.end());

    std::vector<bbox> records;
    detector(&records, jvm.env(), static_cast<jobjectArray>(jvm.local_ref(tensor)), c.input_size,
             c.threshold);

    EXPECT_TRUE(same_records(records, c.expected)) << ::testing::PrintToString(records);
    // An empty row_after stands for the input row, so the cases that drop a row also check that
    // its box was not scaled.
    const std::vector<float> expected_row = c.row_after.empty() ? c.row : c.row_after;
    EXPECT_TRUE(same_bits(floats_of(tensor_row(tensor, kRowUnderTest)), expected_row));
    EXPECT_TRUE(std::isnan(tensor_row(tensor, kRowUnderTest + 1)->floats[0]));
    EXPECT_EQ(jvm.pending_exception(), nullptr);
    expect_everything_given_back(jvm);
}

// The largest float under 0.5. Against a threshold of 0.5 it must be dropped while 0.5 itself
// passes, which pins both comparisons to "at least".
const float kBelowHalf = std::nextafter(0.5f, 0.0f);

// A box of 0.5, 0.5, 0.25, 0.25 at 640 is written back as centre 320, 320 and size 160, 160; the
// record takes the corners, 320 - 80 = 240 and 320 + 80 = 400, plus 7680 per label, so label 2
// gives 15600 and 15760. The shift goes into the record only. Ties go to the lowest class, since a
// later one has to be greater to win. That also explains the NaN scores: nothing is greater than a
// NaN in class 0, and a NaN in a later class is greater than nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, DecodesOneRow,
    ::testing::Values(
        RowCase{"worked_example", kWorkedExample, 640, 0.5f, {kWorkedRecord}, kWorkedExampleScaled},
        RowCase{"objectness_at_threshold_passes", {0.5f, 0.5f, 0.25f, 0.25f, 0.5f, 1, 0, 0, 0, 0}, 640, 0.5f,
                {{240, 240, 400, 400, 0.5f, 0}}, {320, 320, 160, 160, 0.5f, 1, 0, 0, 0, 0}},
        RowCase{"objectness_below_threshold_drops", {0.5f, 0.5f, 0.25f, 0.25f, kBelowHalf, 1, 1, 1, 1, 1},
                640, 0.5f, {}, {}},
        RowCase{"score_at_threshold_passes", {0.5f, 0.5f, 0.25f, 0.25f, 1, 0, 0, 0.5f, 0, 0}, 640, 0.5f,
                {{15600, 15600, 15760, 15760, 0.5f, 2}}, {320, 320, 160, 160, 1, 0, 0, 0.5f, 0, 0}},
        RowCase{"score_below_threshold_drops", {0.5f, 0.5f, 0.25f, 0.25f, 1, kBelowHalf, 0, 0, 0, 0}, 640,
                0.5f, {}, {}},
        RowCase{"five_equal_scores_give_class_0", {0.5f, 0.5f, 0.25f, 0.25f, 1, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f},
                640, 0.5f, {{240, 240, 400, 400, 0.75f, 0}},
                {320, 320, 160, 160, 1, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f}},
        RowCase{"zero_scores_pass_a_zero_threshold", {0.5f, 0.5f, 0.25f, 0.25f, 0.5f, 0, 0, 0, 0, 0}, 640, 0.0f,
                {{240, 240, 400, 400, 0, 0}}, {320, 320, 160, 160, 0.5f, 0, 0, 0, 0, 0}},
        RowCase{"zero_scores_fail_a_positive_threshold", {0.5f, 0.5f, 0.25f, 0.25f, 1, 0, 0, 0, 0, 0}, 640,
                0.5f, {}, {}},
        RowCase{"class_4_is_shifted_by_30720", {0.5f, 0.5f, 0.25f, 0.25f, 1, 0, 0, 0, 0, 0.5f}, 640, 0.5f,
                {{30960, 30960, 31120, 31120, 0.5f, 4}}, {320, 320, 160, 160, 1, 0, 0, 0, 0, 0.5f}},
        RowCase{"input_size_0_collapses_to_the_shift", {0.5f, 0.5f, 0.25f, 0.25f, 1, 0, 0.5f, 0, 0, 0}, 0, 0.5f,
                {{7680, 7680, 7680, 7680, 0.5f, 1}}, {0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 0}},
        RowCase{"negative_input_size_mirrors", {0.5f, 0.5f, 0.25f, 0.25f, 1, 0.5f, 0, 0, 0, 0}, -640, 0.5f,
                {{-240, -240, -400, -400, 0.5f, 0}}, {-320, -320, -160, -160, 1, 0.5f, 0, 0, 0, 0}},
        RowCase{"nan_objectness_drops", {0.5f, 0.5f, 0.25f, 0.25f, kNaN, 1, 1, 1, 1, 1}, 640, 0.0f, {}, {}},
        RowCase{"nan_class_0_score_is_kept", {0.5f, 0.5f, 0.25f, 0.25f, 1, kNaN, 1, 1, 1, 1}, 640, 0.5f,
                {{240, 240, 400, 400, kNaN, 0}}, {320, 320, 160, 160, 1, kNaN, 1, 1, 1, 1}},
        RowCase{"nan_scores_of_classes_1_to_4_never_win", {0.5f, 0.5f, 0.25f, 0.25f, 1, 0.25f, kNaN, kNaN, kNaN, kNaN},
                640, 0.25f, {{240, 240, 400, 400, 0.25f, 0}},
                {320, 320, 160, 160, 1, 0.25f, kNaN, kNaN, kNaN, kNaN}},
        RowCase{"nan_threshold_drops_everything", kWorkedExample, 640, kNaN, {}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

// The vector is added to, not replaced. Row 3 has class 1 and the last row class 4, so the
// expected list shows tensor order, and a loop that stopped one row early would lose the last
// record.
TEST(Detector, AppendsInRowOrderAfterExistingRecords) {
    FakeJvm jvm;
    Object* tensor = jvm.make_tensor(kRows, 10, 0.0f);
    tensor_row(tensor, 3)->floats.assign(kWorkedExample.begin(), kWorkedExample.end());
    tensor_row(tensor, kRows - 1)->floats = {0.5f, 0.5f, 0.25f, 0.25f, 1, 0, 0, 0, 0, 0.5f};
    const bbox earlier{1, 2, 3, 4, 0.5f, 0};

    std::vector<bbox> records{earlier};
    detector(&records, jvm.env(), static_cast<jobjectArray>(jvm.local_ref(tensor)), 640, 0.5f);

    const std::vector<bbox> expected{earlier, kWorkedRecord, {30960, 30960, 31120, 31120, 0.5f, 4}};
    EXPECT_TRUE(same_bits(records, expected)) << ::testing::PrintToString(records);
    expect_everything_given_back(jvm);
}

TEST(Detector, NeverReadsPastBatch0Row25199OrValue9) {
    FakeJvm jvm;
    Object* tensor = jvm.make_tensor(kRows + 1, 12, 0.0f);
    // Values of 1 would pass the 0.5 threshold, so decoding this second batch would show up as an
    // extra record.
    Object* second_batch = jvm.make_tensor(1, 10, 1.0f)->elements[0];
    tensor->elements.push_back(second_batch);
    // The two extra values are 1: taken as class scores they would beat the 0.8 of class 1 and
    // change both label and score.
    std::vector<float> long_row = kWorkedExample;
    long_row.insert(long_row.end(), {1.0f, 1.0f});
    tensor_row(tensor, kRows - 1)->floats.assign(long_row.begin(), long_row.end());
    // The row after the last one holds the same detection, so decoding it would add a second
    // record, and scaling it would fail the comparison with long_row below.
    tensor_row(tensor, kRows)->floats.assign(long_row.begin(), long_row.end());

    std::vector<bbox> records;
    detector(&records, jvm.env(), static_cast<jobjectArray>(jvm.local_ref(tensor)), 640, 0.5f);

    EXPECT_TRUE(same_bits(records, {kWorkedRecord}));
    std::vector<float> scaled_long_row = kWorkedExampleScaled;
    scaled_long_row.insert(scaled_long_row.end(), {1.0f, 1.0f});
    EXPECT_TRUE(same_bits(floats_of(tensor_row(tensor, kRows - 1)), scaled_long_row));
    EXPECT_TRUE(same_bits(floats_of(tensor_row(tensor, kRows)), long_row));
    // A read whose result is thrown away leaves no trace in the records, so the log of JNI calls
    // is searched too. The batch's length is not to be asked for either.
    for (const std::string& call : jvm.calls()) {
        EXPECT_NE(call, "GetObjectArrayElement(tensor, 1)");
        EXPECT_NE(call, "GetObjectArrayElement(batch, " + std::to_string(kRows) + ")");
        EXPECT_NE(call, "GetArrayLength(batch)");
    }
    expect_everything_given_back(jvm);
}

TEST(Detector, LeavesTheJavaExceptionOfAMalformedTensorToItsCaller) {
    FakeJvm jvm;
    Object* tensor = jvm.make_tensor(kRows, 10, 0.0f);
    tensor_row(tensor, 3)->floats.assign(kWorkedExample.begin(), kWorkedExample.end());
    // Row 17 comes after the valid row 3, so the failure strikes when one record has been appended
    // and one row scaled; the checks below expect both to stay.
    tensor->elements[0]->elements[kRowUnderTest] = nullptr;

    std::vector<bbox> records;
    detector(&records, jvm.env(), static_cast<jobjectArray>(jvm.local_ref(tensor)), 640, 0.5f);

    EXPECT_TRUE(same_bits(records, {kWorkedRecord}));
    EXPECT_TRUE(same_bits(floats_of(tensor_row(tensor, 3)), kWorkedExampleScaled));
    ASSERT_NE(jvm.pending_exception(), nullptr);
    EXPECT_EQ(jvm.pending_exception()->class_name, "java/lang/IllegalArgumentException");
    EXPECT_EQ(jvm.pending_exception()->message, "tensor row 17 is null");
    expect_everything_given_back(jvm);
}

// A C++ caller sees std::bad_alloc, with every JNI resource given back and
// the records appended before the failure still there.
TEST(Detector, AllocationFailurePropagatesAfterGivingBackEveryReference) {
    const bbox earlier{1, 2, 3, 4, 0.5f, 0};
    allocation_counter::until_completed_despite_allocation_failures([&](std::size_t countdown) {
        // Built anew on each attempt, because detector scales rows in place: a second run over the
        // same tensor would start from boxes already multiplied by 640.
        FakeJvm jvm;
        Object* tensor = jvm.make_tensor(kRows, 10, 0.0f);
        // Rows 0, 1000 and so on to 25000 give 26 records, 27 with the earlier one. Starting from
        // one element, the vector has to grow on the way, so a failure can also fall between two
        // appended records.
        for (int row = 0; row < kRows; row += 1000) {
            tensor_row(tensor, row)->floats.assign(kWorkedExample.begin(), kWorkedExample.end());
        }
        std::vector<bbox> records{earlier};
        bool completed = false;
        try {
            allocation_counter::failing_after(countdown, [&] {
                detector(&records, jvm.env(), static_cast<jobjectArray>(jvm.local_ref(tensor)), 640, 0.5f);
            });
            completed = true;
        } catch (const std::bad_alloc&) {
        }
        EXPECT_TRUE(same_bits(records.front(), earlier));
        // After a failure only some of the 26 may be there, but each one present must be complete.
        for (std::size_t i = 1; i < records.size(); ++i) {
            EXPECT_TRUE(same_bits(records[i], kWorkedRecord));
        }
        if (completed) {
            EXPECT_EQ(records.size(), 27u);
        }
        EXPECT_EQ(jvm.pending_exception(), nullptr);
        expect_everything_given_back(jvm);
        return completed;
    });
}

}  // namespace
