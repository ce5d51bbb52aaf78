// The direct-buffer native method through the fake JNIEnv: its JNI calls, the
// same rows and write-back as the array method at any alignment, and a buffer
// left untouched by every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "allocation_failures.h"
#include "bits.h"
#include "candidates.h"
#include "example_rows.h"
#include "fake_jni.h"
#include "native_methods.h"
#include "original_geometry.h"
#include "original_tensor.h"

namespace {

using fake_jni::ByteBufferShape;
using fake_jni::FakeJvm;
using fake_jni::first_difference;
using fake_jni::floats_in;
using fake_jni::floats_of;
using fake_jni::Object;
using fake_jni::pending_exception_text;
using fake_jni::postprocess;
using fake_jni::postprocess_buffer;
using fake_jni::put_floats;
using fake_jni::rows_despite_allocation_failures;
using fake_jni::rows_of;
using fake_jni::tensor_row;
using lumeno::original::kRows;
using lumeno::original::kTensorBytes;
using lumeno::original::kValuesPerRow;

// 1008000 bytes of 4-byte floats are 252000 values, 25200 rows of 10.
constexpr std::size_t kTensorFloats = kTensorBytes / sizeof(float);
constexpr std::size_t kRowFloats = kValuesPerRow;

// A whole tensor, row after row.
using Values = std::vector<float>;

// Overwrites one row in place: row 3 begins at value 30. The row must lie within the tensor, since
// std::copy checks no bounds.
void put_row(Values& values, int row, const std::vector<float>& row_values) {
    std::copy(row_values.begin(), row_values.end(), values.begin() + static_cast<std::ptrdiff_t>(row * kRowFloats));
}

// Rows 3 and 9 are kept; every other row is zero.
Values two_detections() {
    // A zero row has score 0 and stays below the 0.5 threshold these values are run with.
    Values values(kTensorFloats, 0.0f);
    put_row(values, 3, kWorkedExample);
    put_row(values, 9, kSecondRow);
    return values;
}

// Random boxes and scores with NaN, infinities, signed zeros, subnormals and
// huge values sprinkled over every position of a row.
Values special_values() {
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -0.0f,
                              std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
    // A fixed seed gives the same tensor each time, so the runs at offsets 0, 1 and 2 differ in
    // nothing but alignment.
    Random random(0x5eed);
    Values values(kTensorFloats);
    for (std::size_t i = 0; i < kTensorFloats; ++i) {
        const std::size_t position = i % kRowFloats;
        // Positions 2 and 3 are the box's width and height; a limit of 0.2 keeps the boxes small
        // against the image, so that they do not all overlap.
        values[i] = position == 2 || position == 3 ? random.uniform(0, 0.2f) : random.uniform(0, 1);
    }
    // 4000 draws over 252000 values touch about one value in 63, or one row in six; a position
    // drawn twice keeps the later special.
    for (int k = 0; k < 4000; ++k) {
        values[static_cast<std::size_t>(random.below(static_cast<int>(kTensorFloats)))] = specials[k % 6];
    }
    return values;
}

// Builds the array form of the tensor: one float array per row, each filled from its ten values.
Object* tensor_of(FakeJvm& jvm, const Values& values) {
    Object* tensor = jvm.make_tensor(kRows, kValuesPerRow, 0.0f);
    for (int row = 0; row < kRows; ++row) {
        const auto first = values.begin() + static_cast<std::ptrdiff_t>(row * kRowFloats);
        tensor_row(tensor, row)->floats.assign(first, first + kValuesPerRow);
    }
    return tensor;
}

// Copies whole floats and no more than fit. A shape one byte short takes 1007999 / 4 = 251999 of
// them and an empty one none, so the refusal cases can use this helper too.
Object* buffer_of(FakeJvm& jvm, const Values& values, ByteBufferShape shape = {kTensorBytes}) {
    Object* buffer = jvm.make_byte_buffer(shape);
    put_floats(buffer, 0, values.data(), std::min(values.size(), shape.capacity / sizeof(float)));
    return buffer;
}

// Flattens the rows back into one run of values, so that what the array method wrote into its
// tensor can be compared with the buffer's memory.
Values values_of_tensor(const Object* tensor) {
    Values values;
    for (int row = 0; row < kRows; ++row) {
        const Values row_values = floats_of(tensor_row(const_cast<Object*>(tensor), row));
        values.insert(values.end(), row_values.begin(), row_values.end());
    }
    return values;
}

TEST(PostprocessBuffer, ChecksTheBufferThenMakesOnlyTheResultCalls) {
    FakeJvm jvm;
    Object* buffer = buffer_of(jvm, two_detections());

    const jobjectArray result = postprocess_buffer(jvm, buffer, 640, 0.5f, 0.45f);

    // ExceptionCheck has to follow CallBooleanMethod, because a false result does not tell whether
    // isReadOnly threw. The length 2 in NewObjectArray shows that suppression is over by then: a
    // Java array cannot grow, so the number of kept rows must be known first.
    std::vector<std::string> expected{"GetDirectBufferAddress(buffer)",
                                      "GetDirectBufferCapacity(buffer)",
                                      "GetObjectClass(buffer)",
                                      "GetMethodID(class java/nio/DirectByteBuffer, \"isReadOnly\", \"()Z\")",
                                      "CallBooleanMethod(buffer, isReadOnly)",
                                      "ExceptionCheck()",
                                      "DeleteLocalRef(class java/nio/DirectByteBuffer)",
                                      "FindClass(\"[F\")",
                                      "NewObjectArray(2, class [F, null)"};
    // Each row's reference is deleted once the row is stored, so the number of live references
    // does not grow with the number of detections.
    for (const std::string row : {"new float[] #0", "new float[] #1"}) {
        const std::string index = row == "new float[] #0" ? "0" : "1";
        expected.insert(expected.end(), {"NewFloatArray(6)", "SetFloatArrayRegion(" + row + ", 0, 6)",
                                         "SetObjectArrayElement(new array #0, " + index + ", " + row + ")",
                                         "DeleteLocalRef(" + row + ")"});
    }
    EXPECT_EQ(first_difference(jvm.calls(), expected), "");
    EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(rows_of(jvm, result), (std::vector<Values>{kWorkedResult, kSecondResult}));
    // The method scales the kept rows inside the caller's buffer. The comparison covers the whole
    // tensor, so a stray value in any of the zero rows shows up as well.
    Values scaled = two_detections();
    put_row(scaled, 3, kWorkedExampleScaled);
    put_row(scaled, 9, kSecondRowScaled);
    EXPECT_TRUE(same_bits(floats_in(buffer, 0, kTensorFloats), scaled));
    // The buffer argument, the class and the result stay for the JVM to free.
    EXPECT_EQ(jvm.live_local_refs(), 3);
    EXPECT_EQ(jvm.pending_exception(), nullptr);
}

struct AgreementCase {
    const char* name;
    // A function, so the large tensor is made when the case runs and not when the suite is
    // registered.
    std::function<Values()> values;
    float confidence;
    // Bytes between the start of the storage and the tensor; 1 to 3 put the floats at addresses
    // that are not multiples of 4.
    std::size_t offset;
};

void PrintTo(const AgreementCase& c, std::ostream* out) { *out << c.name; }

class AgreesWithPostprocess : public ::testing::TestWithParam<AgreementCase> {};

// The bytes past the tensor hold a pattern that must survive.
TEST_P(AgreesWithPostprocess, InRowsAndWriteBackBitForBit) {
    const AgreementCase& c = GetParam();
    const Values values = c.values();
    constexpr std::size_t kSpare = 7;
    FakeJvm jvm;
    // Both methods write scaled values back into their input, so each gets a copy of its own.
    Object* tensor = tensor_of(jvm, values);
    Object* buffer = buffer_of(jvm, values, {kTensorBytes + kSpare, true, false, c.offset});
    // buffer_of has written 252000 floats, which end before these 7 bytes; the pattern would
    // reveal a write past the tensor's end.
    for (std::size_t i = 0; i < kSpare; ++i) {
        buffer->bytes[c.offset + kTensorBytes + i] = 0xA5;
    }

    const jobjectArray expected = postprocess(jvm, tensor, 640, c.confidence, 0.45f);
    const jobjectArray result = postprocess_buffer(jvm, buffer, 640, c.confidence, 0.45f);

    ASSERT_NE(expected, nullptr);
    ASSERT_NE(result, nullptr);
    const std::vector<Values> expected_rows = rows_of(jvm, expected);
    const std::vector<Values> rows = rows_of(jvm, result);
    // Equal sizes are asserted first because the loop indexes both lists.
    ASSERT_EQ(rows.size(), expected_rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_TRUE(same_bits(rows[i], expected_rows[i])) << "row " << i;
    }
    // Bits are compared, since under == a NaN differs from itself and -0 equals 0, which would
    // hide or invent differences.
    EXPECT_TRUE(same_bits(floats_in(buffer, 0, kTensorFloats), values_of_tensor(tensor)));
    for (std::size_t i = 0; i < kSpare; ++i) {
        EXPECT_EQ(buffer->bytes[c.offset + kTensorBytes + i], 0xA5);
    }
    EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
}

// Offsets 0 to 3 give each remainder a float's address can have modulo 4. The last case also
// lowers the threshold to 0, which lets more rows through than 0.25 does.
INSTANTIATE_TEST_SUITE_P(
    Tensors, AgreesWithPostprocess,
    ::testing::Values(AgreementCase{"two_detections", two_detections, 0.5f, 0},
                      AgreementCase{"special_values_aligned", special_values, 0.25f, 0},
                      AgreementCase{"special_values_off_by_1", special_values, 0.25f, 1},
                      AgreementCase{"special_values_off_by_2", special_values, 0.25f, 2},
                      AgreementCase{"every_row_off_by_3", special_values, 0.0f, 3}),
    [](const auto& test) { return std::string(test.param.name); });

struct RefusalCase {
    const char* name;
    ByteBufferShape shape;
    // Runs once the buffer exists and just before the call; it sets up a JVM failure, or does
    // nothing where the shape itself is the reason for the refusal.
    std::function<void(FakeJvm&)> arrange;
    const char* exception_class;
    const char* message;
    // Nothing may follow the refusal but giving references back.
    const char* last_call;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusesTheBuffer : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusesTheBuffer, BeforeWritingAnything) {
    const RefusalCase& c = GetParam();
    FakeJvm jvm;
    Object* buffer = buffer_of(jvm, two_detections(), c.shape);
    // Unless the shape is empty, the buffer holds two rows that an accepted call would scale, so a
    // refusal that came after the write-back would change these bits.
    const Values before = floats_in(buffer, 0, c.shape.capacity / sizeof(float));
    c.arrange(jvm);

    const jobjectArray result = postprocess_buffer(jvm, buffer, 640, 0.5f, 0.45f);

    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(pending_exception_text(jvm), std::string(c.exception_class) + ": " + c.message);
    EXPECT_EQ(jvm.calls().back(), c.last_call);
    EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
    EXPECT_EQ(jvm.live_local_refs(), 1) << "only the buffer argument may stay";
    EXPECT_TRUE(same_bits(floats_in(buffer, 0, c.shape.capacity / sizeof(float)), before));
}

const char* const kIllegalArgument = "java/lang/IllegalArgumentException";
const char* const kDeleteIllegalArgument = "DeleteLocalRef(class java/lang/IllegalArgumentException)";
// When isReadOnly cannot be found or throws, the JVM's own exception is left pending and no
// exception class is looked up, so the last call deletes the buffer's class instead.
const char* const kDeleteBufferClass = "DeleteLocalRef(class java/nio/DirectByteBuffer)";
const auto kAsItIs = [](FakeJvm&) {};

// Directness is checked before read-only: read_only_heap fails both checks and must be reported as
// not direct. one_byte_short has 25200 * 10 * 4 - 1 = 1007999 bytes, the largest capacity that is
// still too small.
INSTANTIATE_TEST_SUITE_P(
    Buffers, RefusesTheBuffer,
    ::testing::Values(
        RefusalCase{"heap", {kTensorBytes, false}, kAsItIs, kIllegalArgument, "tensor buffer is not direct",
                    kDeleteIllegalArgument},
        RefusalCase{"one_byte_short", {kTensorBytes - 1}, kAsItIs, kIllegalArgument,
                    "tensor buffer has 1007999 bytes; 25200 rows of 10 values need 1008000", kDeleteIllegalArgument},
        RefusalCase{"empty", {0}, kAsItIs, kIllegalArgument, "tensor buffer has 0 bytes; 25200 rows of 10 values need 1008000",
                    kDeleteIllegalArgument},
        RefusalCase{"read_only", {kTensorBytes, true, true}, kAsItIs, kIllegalArgument, "tensor buffer is read-only",
                    kDeleteIllegalArgument},
        RefusalCase{"read_only_heap", {kTensorBytes, false, true}, kAsItIs, kIllegalArgument,
                    "tensor buffer is not direct", kDeleteIllegalArgument},
        RefusalCase{"is_read_only_not_found", {kTensorBytes}, [](FakeJvm& jvm) { jvm.fail_get_method_id(); },
                    "java/lang/NoSuchMethodError", "isReadOnly", kDeleteBufferClass},
        RefusalCase{"is_read_only_throws", {kTensorBytes},
                    [](FakeJvm& jvm) { jvm.throw_from_java_method("java/lang/IllegalStateException"); },
                    "java/lang/IllegalStateException", "thrown by isReadOnly", kDeleteBufferClass}),
    [](const auto& test) { return std::string(test.param.name); });

// The second box's overlap ratio with the first, 16 * 21 / (21 * 21) =
// 0.76, lies between the confidence threshold, 0.5, and the overlap
// threshold, 0.9: both boxes stay only when each threshold goes where it
// belongs, on either entry point.
TEST(EntryPoints, DecodeWithTheConfidenceThresholdAndSuppressWithTheOverlapThreshold) {
    // An image size of 1 leaves coordinates as they are. Row 3, centre 20 and size 20, becomes 10
    // to 30; row 9, centre x 25, becomes 15 to 35. Sides count both end pixels, so the boxes share
    // 30 - 15 + 1 = 16 columns and 21 rows. With the thresholds swapped, the score 0.8 would fail
    // 0.9.
    Values values(kTensorFloats, 0.0f);
    put_row(values, 3, {20, 20, 20, 20, 1, 0.9f, 0, 0, 0, 0});
    put_row(values, 9, {25, 20, 20, 20, 1, 0.8f, 0, 0, 0, 0});
    const std::vector<Values> expected{{10, 10, 30, 30, 0.9f, 0}, {15, 10, 35, 30, 0.8f, 0}};

    FakeJvm array_jvm;
    const jobjectArray from_array = postprocess(array_jvm, tensor_of(array_jvm, values), 1, 0.5f, 0.9f);
    ASSERT_NE(from_array, nullptr);
    EXPECT_EQ(rows_of(array_jvm, from_array), expected);

    FakeJvm buffer_jvm;
    const jobjectArray from_buffer = postprocess_buffer(buffer_jvm, buffer_of(buffer_jvm, values), 1, 0.5f, 0.9f);
    ASSERT_NE(from_buffer, nullptr);
    EXPECT_EQ(rows_of(buffer_jvm, from_buffer), expected);
}

TEST(PostprocessBuffer, NullBufferRaisesANullPointerExceptionBeforeAnyBufferCall) {
    FakeJvm jvm;

    const jobjectArray result = postprocess_buffer(jvm, nullptr, 640, 0.5f, 0.45f);

    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(pending_exception_text(jvm), "java/lang/NullPointerException: tensor is null");
    EXPECT_EQ(jvm.calls(), (std::vector<std::string>{"FindClass(\"java/lang/NullPointerException\")",
                                                      "ThrowNew(class java/lang/NullPointerException, \"tensor is null\")",
                                                      "DeleteLocalRef(class java/lang/NullPointerException)"}));
    // A null argument makes no local reference, so once the exception class is given back none is
    // left.
    EXPECT_EQ(jvm.live_local_refs(), 0);
}

TEST(PostprocessBuffer, NativeAllocationFailureBecomesAnOutOfMemoryError) {
    Values values(kTensorFloats, 0.0f);
    // 42 boxes, one per 600 rows, all of class 0 with score 0.9. Centres are 600 / 25200 * 640 =
    // 15.2 pixels apart and boxes 64 wide, so boxes one or two steps apart overlap by more than
    // 0.45 and those three apart by less: the call has both kept and suppressed candidates.
    for (int row = 0; row < kRows; row += 600) {
        put_row(values, row, {static_cast<float>(row) / kRows, 0.5f, 0.1f, 0.1f, 1, 0.9f, 0, 0, 0, 0});
    }
    // The buffer is built anew in each call, because the method scales its rows in place and a
    // second run on the same memory would start from other values.
    const auto call = [&values](FakeJvm& jvm) {
        return postprocess_buffer(jvm, buffer_of(jvm, values), 640, 0.5f, 0.45f);
    };
    FakeJvm reference_jvm;
    // This run meets no allocation failures and sets the rows that the runs under failure have to
    // reach.
    const auto expected = rows_of(reference_jvm, call(reference_jvm));

    // The buffer argument is the JVM's to free.
    EXPECT_EQ(rows_despite_allocation_failures(call, 1), expected);
}

}  // namespace
