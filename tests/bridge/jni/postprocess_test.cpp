// The native method through the fake JNIEnv: the exact JNI calls, the rows
// handed to Java, local references, native memory, and every failure path.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "lumeno/bridge.h"
#include "allocation_counter.h"
#include "allocation_failures.h"
#include "bits.h"
#include "example_rows.h"
#include "fake_jni.h"
#include "native_methods.h"
#include "original_geometry.h"

namespace {

using fake_jni::FakeJvm;
using fake_jni::first_difference;
using fake_jni::floats_of;
using fake_jni::Object;
using fake_jni::pending_exception_text;
using fake_jni::postprocess;
using fake_jni::rows_despite_allocation_failures;
using fake_jni::rows_of;
using fake_jni::tensor_row;

using lumeno::original::kRows;

// Rows 3 and 9 are kept; every other row has objectness 0.
Object* two_detection_tensor(FakeJvm& jvm) {
    Object* tensor = jvm.make_tensor(kRows, 10, 0.0f);
    tensor_row(tensor, 3)->floats.assign(kWorkedExample.begin(), kWorkedExample.end());
    tensor_row(tensor, 9)->floats.assign(kSecondRow.begin(), kSecondRow.end());
    return tensor;
}

// Builds the log that decoding must leave: one call for the batch, five for each of the kRows rows
// in index order, then two deletions. With 25200 rows that is 126003 calls, so one added or
// reordered call inside the row loop fails the comparison.
std::vector<std::string> expected_decoding_calls() {
    std::vector<std::string> calls{"GetObjectArrayElement(tensor, 0)"};
    for (int index = 0; index < kRows; ++index) {
        const std::string row = "row " + std::to_string(index);
        calls.push_back("GetObjectArrayElement(batch, " + std::to_string(index) + ")");
        calls.push_back("GetArrayLength(" + row + ")");
        calls.push_back("GetFloatArrayElements(" + row + ", null)");
        // Release mode 0 copies the values back into the Java array and frees the native copy. The
        // scaled row becomes visible to Java through this call.
        calls.push_back("ReleaseFloatArrayElements(" + row + ", values of " + row + ", 0)");
        // Each row reference goes before the next row is fetched, so decoding holds at most three
        // at once: tensor, batch and the current row.
        calls.push_back("DeleteLocalRef(" + row + ")");
    }
    calls.push_back("DeleteLocalRef(batch)");
    calls.push_back("DeleteLocalRef(tensor)");
    return calls;
}

// Joins the decoding log with the calls that build the result. The class lookup and the array come
// after the tensor has been released, because the array is created at its final length, 2 here,
// once suppression has settled how many rows remain.
TEST(Postprocess, MakesExactlyTheJniCallsOfTheHappyPath) {
    FakeJvm jvm;
    Object* tensor = two_detection_tensor(jvm);

    const jobjectArray result = postprocess(jvm, tensor, 640, 0.5f, 0.45f);

    std::vector<std::string> expected = expected_decoding_calls();
    expected.insert(expected.end(), {"FindClass(\"[F\")", "NewObjectArray(2, class [F, null)"});
    for (const char* row : {"new float[] #0", "new float[] #1"}) {
        // Building a std::string makes == compare text; two plain char pointers would be compared
        // by address.
        const std::string index = row == std::string("new float[] #0") ? "0" : "1";
        expected.insert(expected.end(), {"NewFloatArray(6)", std::string("SetFloatArrayRegion(") + row + ", 0, 6)",
                                         "SetObjectArrayElement(new array #0, " + index + ", " + row + ")",
                                         std::string("DeleteLocalRef(") + row + ")"});
    }
    // An empty string stands for equal logs, which spares a failure from printing two lists of
    // more than 126000 calls.
    EXPECT_EQ(first_difference(jvm.calls(), expected), "");
    EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
    ASSERT_NE(result, nullptr);
    const auto rows = rows_of(jvm, result);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(same_bits(rows[0], kWorkedResult));
    EXPECT_TRUE(same_bits(rows[1], kSecondResult));
    // The tensor is also an output: decoding leaves the scaled values in an accepted row, and that
    // side effect is part of the expected behaviour.
    EXPECT_TRUE(same_bits(floats_of(tensor_row(tensor, 3)), kWorkedExampleScaled));
    // Only the class and the result stay, for the JVM to free on return.
    EXPECT_EQ(jvm.live_local_refs(), 2);
    EXPECT_EQ(jvm.pending_exception(), nullptr);
}

// One tensor row and the single result row it must give. The input row is centre x, centre y,
// width, height, objectness and five class scores; the result is two corners, the score and the
// class index.
struct ResultCase {
    const char* name;
    std::vector<float> row;
    int input_size;
    std::vector<float> expected;
};

// GoogleTest finds this function by argument lookup and prints the case name in failures, in place
// of a dump of the struct's bytes.
void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.name; }

class ReturnsTheRow : public ::testing::TestWithParam<ResultCase> {};

// Decoding adds 7680 times the class index to the corners, and the result takes it off again. In
// class_4_shift_removed, centre 140 and width 80 give 100 to 180; the shift of 30720 makes that
// 30820 to 30900, and both ends return exactly because these integers fit a float. The rounding
// cases have fractions that do not survive the trip.
TEST_P(ReturnsTheRow, WithTheClassShiftTakenOff) {
    const ResultCase& c = GetParam();
    FakeJvm jvm;
    Object* tensor = jvm.make_tensor(kRows, 10, 0.0f);
    // Every other row keeps objectness 0, so exactly one detection can come back, and suppression
    // has nothing to compare it with.
    tensor_row(tensor, 100)->floats.assign(c.row.begin(), c.row.end());

    const jobjectArray result = postprocess(jvm, tensor, c.input_size, 0.5f, 0.45f);

    ASSERT_NE(result, nullptr);
    const auto rows = rows_of(jvm, result);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(same_bits(rows[0], c.expected)) << ::testing::PrintToString(rows[0]);
}

// Unit scale, so each row's box is its own corners.
INSTANTIATE_TEST_SUITE_P(
    Records, ReturnsTheRow,
    ::testing::Values(
        ResultCase{"worked_example", kWorkedExample, 640, kWorkedResult},
        ResultCase{"class_0_unchanged", {20, 30, 20, 20, 1, 0.75f, 0, 0, 0, 0}, 1, {10, 20, 30, 40, 0.75f, 0}},
        ResultCase{"class_4_shift_removed", {140, 50, 80, 60, 1, 0, 0, 0, 0, 0.5f}, 1, {100, 20, 180, 80, 0.5f, 4}},
        // 100.3 + 30720 rounds to 30820.30078125 and 100.3 + 7680 to
        // 7780.2998046875; nothing corrects that on the way back.
        ResultCase{"class_4_keeps_the_rounding", {100.3f, 20, 0, 0, 1, 0, 0, 0, 0, 1}, 1,
                   {100.30078125f, 20, 100.30078125f, 20, 1, 4}},
        ResultCase{"class_1_keeps_the_rounding", {100.3f, 20, 0, 0, 1, 0, 1, 0, 0, 0}, 1,
                   {100.2998046875f, 20, 100.2998046875f, 20, 1, 1}},
        // The half extent comes off the centre before the shift goes on:
        // (1.7 - 0.15) + 7680 rounds to 7681.5498046875, (1.7 + 7680) - 0.15
        // to 7681.55029296875; (100.3 + 0.05) + 7680 to 7780.35009765625,
        // (100.3 + 7680) + 0.05 to 7780.349609375.
        ResultCase{"shift_goes_on_after_the_half_extent", {1.7f, 100.3f, 0.3f, 0.1f, 1, 0, 1, 0, 0, 0}, 1,
                   {1.5498046875f, 100.25f, 1.85009765625f, 100.35009765625f, 1, 1}}),
    [](const auto& test) { return std::string(test.param.name); });

// Classes are kept apart by the shift alone: a box whose corners pass the
// shift meets the boxes of the next class, and suppression compares them.
TEST(Postprocess, BoxesWithCornersBeyondTheClassShiftMeetTheNextClass) {
    // In the first case the class 1 box 0 to 40 is shifted to 7680 to 7720, wholly inside the
    // class 0 box 7650 to 7750. In the second, class 1 moves to 7650 to 7690 and covers the class
    // 0 box 7660 to 7680. Intersection over union is only 0.16 and 0.25, so at 0.45 the removal
    // depends on a measure that rates a contained box higher than that.
    const struct {
        const char* name;
        std::vector<float> kept_row;
        std::vector<float> removed_row;
        std::vector<float> expected;
    } cases[] = {
        {"class 0 past the shift", {7700, 7700, 100, 100, 1, 0.9f, 0, 0, 0, 0}, {20, 20, 40, 40, 1, 0, 0.8f, 0, 0, 0},
         {7650, 7650, 7750, 7750, 0.9f, 0}},
        {"class 1 below the shift", {-10, -10, 40, 40, 1, 0, 0.9f, 0, 0, 0}, {7670, 7670, 20, 20, 1, 0.8f, 0, 0, 0, 0},
         {-30, -30, 10, 10, 0.9f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeJvm jvm;
        Object* tensor = jvm.make_tensor(kRows, 10, 0.0f);
        // The kept row scores 0.9 and the other 0.8, so the higher score decides which one
        // survives.
        tensor_row(tensor, 10)->floats.assign(c.kept_row.begin(), c.kept_row.end());
        tensor_row(tensor, 20)->floats.assign(c.removed_row.begin(), c.removed_row.end());

        const jobjectArray result = postprocess(jvm, tensor, 1, 0.5f, 0.45f);

        ASSERT_NE(result, nullptr);
        EXPECT_EQ(rows_of(jvm, result), std::vector<std::vector<float>>{c.expected});
    }
}

// A confidence threshold of 2 rejects both detections. The result must still be an array of length
// 0, so that Java callers can loop over it without a null check.
TEST(Postprocess, NothingAcceptedGivesAnEmptyArrayNotNull) {
    FakeJvm jvm;
    Object* tensor = two_detection_tensor(jvm);

    const jobjectArray result = postprocess(jvm, tensor, 640, 2.0f, 0.45f);

    ASSERT_NE(result, nullptr);
    EXPECT_EQ(jvm.object_of(result)->kind, Object::Kind::kObjectArray);
    EXPECT_TRUE(jvm.object_of(result)->elements.empty());
    const std::vector<std::string> calls = jvm.calls();
    // The last three calls show that the tensor was released first and that no float array was
    // created after the empty result array.
    const std::vector<std::string> tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"DeleteLocalRef(tensor)", "FindClass(\"[F\")",
                                              "NewObjectArray(0, class [F, null)"}));
    // Rejected rows are not scaled: row 3 still has its original bits, unlike in the happy path.
    EXPECT_TRUE(same_bits(floats_of(tensor_row(tensor, 3)), kWorkedExample));
}

TEST(Postprocess, ManyDetectionsNeedThreeLocalReferencesAndKeepNoNativeMemory) {
    FakeJvm jvm;
    Object* tensor = jvm.make_tensor(kRows, 10, 0.0f);
    constexpr int kDetections = 300;
    // Small boxes on a 32-pixel grid: nothing overlaps, every score differs.
    for (int i = 0; i < kDetections; ++i) {
        // Columns and rows are 1/20 of 640 apart, which is 32 pixels, and each box is 6.4 pixels
        // wide. The row index reaches 299 * 80 = 23920, inside the 25200 rows. Scores run from 0.5
        // to 0.799, and since all 300 rows are expected back, the score equal to the 0.5 threshold
        // must pass.
        tensor_row(tensor, i * 80)->floats = {static_cast<float>(i % 20) / 20, static_cast<float>(i / 20) / 20,
                                              0.01f, 0.01f, 1, 0.5f + static_cast<float>(i) / 1000, 0, 0, 0, 0};
    }
    const std::size_t live_bytes_before = allocation_counter::live_bytes();

    const jobjectArray result = postprocess(jvm, tensor, 640, 0.5f, 0.45f);

    EXPECT_EQ(allocation_counter::live_bytes(), live_bytes_before);
    // The peak must not grow with the number of detections: decoding needs tensor, batch and row,
    // and building the result needs the class, the result array and the new row.
    EXPECT_LE(jvm.peak_local_refs(), 3);
    EXPECT_EQ(jvm.live_local_refs(), 2);
    EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
    ASSERT_NE(result, nullptr);
    const auto rows = rows_of(jvm, result);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kDetections));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 6u);
        if (i > 0) {
            // The tensor lists its scores in rising order, so a strictly falling result shows that
            // the rows are returned by score and not by tensor position.
            EXPECT_GT(rows[i - 1][4], rows[i][4]) << "row " << i;
        }
    }
}

// One way for the call to fail, with everything that must hold afterwards: the exception, the last
// JNI call, the references left and how far decoding had come.
struct FailureCase {
    const char* name;
    // The tensor pointer is passed by reference, so a case can replace it with null as well as
    // damage the object it points to or tell the fake JVM to fail a later call.
    std::function<void(FakeJvm&, Object*&)> arrange;
    const char* exception_class;
    const char* message;
    // Nothing may follow the failure but giving references back.
    const char* last_call;
    // The class and result array are left to the JVM; all else is deleted.
    int live_local_refs;
    // Rows are decoded in index order, so a failure at row 17 or later leaves row 3 already
    // scaled, while a missing tensor or batch leaves it untouched.
    bool row_3_scaled;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailsSoundly : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailsSoundly, ReturningNullWithAJavaExceptionPending) {
    const FailureCase& c = GetParam();
    FakeJvm jvm;
    Object* tensor = two_detection_tensor(jvm);
    // Fetched before arrange runs, since a case may null the tensor or drop its batch, after which
    // row 3 could not be reached through it.
    Object* row_3 = tensor_row(tensor, 3);
    c.arrange(jvm, tensor);
    // Measured after arrange, so memory that the case itself allocates or frees does not count
    // against the native method.
    const std::size_t live_bytes_before = allocation_counter::live_bytes();

    const jobjectArray result = postprocess(jvm, tensor, 640, 0.5f, 0.45f);

    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(pending_exception_text(jvm), std::string(c.exception_class) + ": " + c.message);
    EXPECT_EQ(jvm.calls().back(), c.last_call);
    EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
    // Each successful GetFloatArrayElements needs its release even on a failing path, or the
    // native copy of that row would leak.
    EXPECT_EQ(jvm.outstanding_elements(), 0);
    EXPECT_EQ(jvm.live_local_refs(), c.live_local_refs);
    EXPECT_LE(jvm.peak_local_refs(), 3);
    EXPECT_EQ(allocation_counter::live_bytes(), live_bytes_before);
    EXPECT_TRUE(same_bits(floats_of(row_3), c.row_3_scaled ? kWorkedExampleScaled : kWorkedExample));
}

// Returns the slot in the batch and not just the row, so that a case can store null there.
Object*& row_17(Object* tensor) { return tensor->elements[0]->elements[17]; }

const char* const kIllegalArgument = "java/lang/IllegalArgumentException";
const char* const kOutOfMemory = "java/lang/OutOfMemoryError";

// The failures follow the order of the work. A short batch is noticed only when row 100 is
// reached, which is why row 3 is already scaled there. A JVM exception that is already pending is
// passed on unchanged, whereas a silent null from GetFloatArrayElements needs an exception raised
// by the native method. A failure after the class lookup leaves one reference, and one after the
// result array is created leaves two.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailsSoundly,
    ::testing::Values(
        FailureCase{"null_tensor", [](FakeJvm&, Object*& tensor) { tensor = nullptr; },
                    "java/lang/NullPointerException", "tensor is null",
                    "DeleteLocalRef(class java/lang/NullPointerException)", 0, false},
        FailureCase{"no_batch", [](FakeJvm&, Object*& tensor) { tensor->elements.clear(); }, kIllegalArgument,
                    "tensor has no batch", "DeleteLocalRef(class java/lang/IllegalArgumentException)", 0, false},
        FailureCase{"null_batch", [](FakeJvm&, Object*& tensor) { tensor->elements[0] = nullptr; },
                    kIllegalArgument, "tensor batch 0 is null",
                    "DeleteLocalRef(class java/lang/IllegalArgumentException)", 0, false},
        FailureCase{"short_batch", [](FakeJvm&, Object*& tensor) { tensor->elements[0]->elements.resize(100); },
                    kIllegalArgument, "tensor batch has 100 rows; 25200 expected",
                    "DeleteLocalRef(class java/lang/IllegalArgumentException)", 0, true},
        FailureCase{"null_row", [](FakeJvm&, Object*& tensor) { row_17(tensor) = nullptr; }, kIllegalArgument,
                    "tensor row 17 is null", "DeleteLocalRef(class java/lang/IllegalArgumentException)", 0, true},
        FailureCase{"short_row", [](FakeJvm&, Object*& tensor) { row_17(tensor)->floats.resize(6); },
                    kIllegalArgument, "tensor row 17 has 6 values; 10 expected",
                    "DeleteLocalRef(class java/lang/IllegalArgumentException)", 0, true},
        FailureCase{"row_values_fail_with_the_jvm_exception",
                    [](FakeJvm& jvm, Object*&) { jvm.fail_get_float_array_elements(17, true); }, kOutOfMemory,
                    "Java heap space", "ExceptionCheck()", 0, true},
        FailureCase{"row_values_fail_silently",
                    [](FakeJvm& jvm, Object*&) { jvm.fail_get_float_array_elements(17, false); }, kOutOfMemory,
                    "the values of tensor row 17 could not be read",
                    "DeleteLocalRef(class java/lang/OutOfMemoryError)", 0, true},
        FailureCase{"find_class", [](FakeJvm& jvm, Object*&) { jvm.fail_find_class("[F"); },
                    "java/lang/NoClassDefFoundError", "[F", "FindClass(\"[F\")", 0, true},
        FailureCase{"new_object_array", [](FakeJvm& jvm, Object*&) { jvm.fail_new_object_array(); }, kOutOfMemory,
                    "Java heap space", "NewObjectArray(2, class [F, null)", 1, true},
        FailureCase{"new_float_array_at_row_0", [](FakeJvm& jvm, Object*&) { jvm.fail_new_float_array(0); },
                    kOutOfMemory, "Java heap space", "NewFloatArray(6)", 2, true},
        FailureCase{"new_float_array_at_row_1", [](FakeJvm& jvm, Object*&) { jvm.fail_new_float_array(1); },
                    kOutOfMemory, "Java heap space", "NewFloatArray(6)", 2, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Postprocess, NativeAllocationFailureBecomesAnOutOfMemoryError) {
    // Builds a new tensor on each run, because decoding scales accepted rows in place and a second
    // run would start from different input.
    const auto call = [](FakeJvm& jvm) {
        Object* tensor = jvm.make_tensor(kRows, 10, 0.0f);
        // Takes every 600th row, 42 in all, each scoring 0.9. Neighbouring centres are 640 / 42,
        // about 15 pixels, apart and the boxes are 64 wide, so they overlap heavily and
        // suppression has real work, with tied scores, while allocations fail.
        for (int row = 0; row < kRows; row += 600) {
            tensor_row(tensor, row)->floats = {static_cast<float>(row) / kRows, 0.5f, 0.1f, 0.1f, 1, 0.9f, 0, 0, 0, 0};
        }
        return postprocess(jvm, tensor, 640, 0.5f, 0.45f);
    };
    FakeJvm reference_jvm;
    // The rows of an undisturbed run on a separate JVM are the reference, so nothing has to be
    // said here about which of the tied boxes survive.
    const auto expected = rows_of(reference_jvm, call(reference_jvm));

    EXPECT_EQ(rows_despite_allocation_failures(call, 0), expected);
}

}  // namespace
