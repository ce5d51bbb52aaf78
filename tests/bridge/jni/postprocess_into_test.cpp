// postprocessInto through the fake JNIEnv: any geometry against a plain
// reference and, at 25200 x 5, against postprocessBuffer bit for bit; the
// refusals, which touch neither buffer; the JNI calls and the native memory
// a call makes.
#include <cstdint>
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <limits>
#include <string>

#include "allocation_failures.h"
#include "anchor_row.h"
#include "bits.h"
#include "candidates.h"
#include "class_shift_adapter.h"
#include "fake_jni.h"
#include "guarded_buffers.h"
#include "literal_decoding.h"
#include "native_methods.h"
#include "original_geometry.h"
#include "original_tensor.h"
#include "output_format.h"
#include "suppress.h"

namespace {

using fake_jni::ByteBufferShape;
using fake_jni::detections_buffer;
using fake_jni::guarded_tensor;
using fake_jni::kGuard;
using fake_jni::kPattern;
using fake_jni::pattern_from;
using fake_jni::FakeJvm;
using fake_jni::floats_in;
using fake_jni::Object;
using fake_jni::pending_exception_text;
using fake_jni::postprocess_buffer;
using fake_jni::postprocess_into;
using fake_jni::put_floats;
using fake_jni::rows_of;
using lumeno::original::kClasses;
using lumeno::anchor_row::kFirstClassScore;
using lumeno::original::kMaxClasses;
using lumeno::anchor_row::kObjectness;
using lumeno::original::kRows;
using lumeno::original::kTensorBytes;
using lumeno::kValuesPerResult;
using lumeno::original::values_per_row;

using Values = std::vector<float>;

// A tensor holds `rows` runs of values_per_row(classes) floats with no gap between them. {6300, 5}
// is 6300 rows of 10 floats, 252000 bytes; with 80 classes a row has 85.
struct TensorGeometry {
    int rows;
    int classes;
};

// The only geometry the tests also pass through postprocess_buffer, whose call has no arguments
// for rows or classes.
constexpr TensorGeometry kDefaultGeometry{kRows, kClasses};

lumeno::OutputFormat format_of(TensorGeometry geometry, int input_size) {
    return lumeno::class_shift_format(geometry.rows, geometry.classes, input_size);
}

// The pointer is into the vector's own storage, so it holds only while `values` lives and keeps
// its size.
const unsigned char* bytes_of(const Values& values) { return reinterpret_cast<const unsigned char*>(values.data()); }

constexpr std::size_t kRowBytes = kValuesPerResult * sizeof(float);

// A network's output: `candidate_percent` of the rows have a high objectness.
// Some rows tie their best class score with a later class, which must lose;
// some give the last class the best score; `specials` adds NaN, infinities
// and signed zeros, and objectness values equal to 0.25 and 0.5.
Values random_tensor(TensorGeometry geometry, std::uint64_t seed, int candidate_percent, bool specials) {
    // Rows are drawn in order from one seeded generator, so the same arguments give the same
    // tensor again. Adding or removing a draw changes every value after it.
    const std::size_t width = values_per_row(geometry.classes);
    Random random(seed);
    Values values(static_cast<std::size_t>(geometry.rows) * width);
    for (std::size_t row = 0; row < static_cast<std::size_t>(geometry.rows); ++row) {
        float* const v = values.data() + row * width;
        v[0] = random.uniform(0, 1);
        v[1] = random.uniform(0, 1);
        v[2] = random.uniform(0, 0.2f);
        v[3] = random.uniform(0, 0.2f);
        // The two ranges leave a gap from 0.2 to 0.5, so a threshold such as 0.25 separates the
        // wanted candidates from the rest by objectness. At 0 percent no row takes the high range.
        v[kObjectness] = random.below(100) < candidate_percent ? random.uniform(0.5f, 1) : random.uniform(0, 0.2f);
        for (std::size_t k = kFirstClassScore; k < width; ++k) {
            v[k] = random.uniform(0, 1);
        }
        // max_element returns the first of equal maxima, so `best` is the earliest class with the
        // top score and the copy below lands on a later one.
        const auto best = std::max_element(v + kFirstClassScore, v + width);
        // When the best class is already the last there is no later class to tie with, and the row
        // goes on to the next test. Row 9 could then still get 1 as its last score, since 9 % 4 is
        // 1.
        if (row % 3 == 0 && best + 1 < v + width) {
            best[1] = *best;
        } else if (row % 4 == 1) {
            // No score drawn above exceeds 1, so the last class is at least level with every
            // other.
            v[width - 1] = 1.0f;
        }
        // One value in every seventh row is replaced, at any position: a box value, the objectness
        // or a class score. This runs last, so it can also overwrite a tie or a last-class score
        // set above.
        if (specials && row % 7 == 0) {
            const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), -0.0f, 0.25f, 0.5f};
            v[static_cast<std::size_t>(random.below(static_cast<int>(width)))] = special[random.below(6)];
        }
    }
    return values;
}

// The reference's candidates, moved by their class shift as the entry point
// suppresses them; the accepted rows' box values scaled in `tensor`.
std::vector<bbox> reference_candidates(Values& tensor, TensorGeometry geometry, int input_size, float confidence) {
    const lumeno::OutputFormat format = format_of(geometry, input_size);
    std::vector<std::size_t> anchors;
    // Decoding must come before the scaling below, because the candidates are computed from the
    // unscaled box values. `anchors` receives the indices of the accepted rows.
    std::vector<bbox> candidates = lumeno::literal_format_candidates(
        lumeno::literal_float_rows(bytes_of(tensor), format), format, confidence, &anchors);
    for (bbox& b : candidates) {
        // The same shift is added to both axes, so a box keeps its size and boxes of one class
        // keep their distances, while different labels can be moved apart. Suppression then needs
        // no class test of its own.
        const float shift = lumeno::original::class_shift(b.label);
        b = {b.x1 + shift, b.y1 + shift, b.x2 + shift, b.y2 + shift, b.score, b.label};
    }
    const std::size_t width = values_per_row(geometry.classes);
    // Only accepted rows are scaled, and only their first four values; objectness and class scores
    // stay. At input size 640 a stored 0.5 becomes 320, and in a rejected row it stays 0.5.
    for (const std::size_t anchor : anchors) {
        for (std::size_t i = 0; i < 4; ++i) {
            tensor[anchor * width + i] *= static_cast<float>(input_size);
        }
    }
    return candidates;
}

// What a call should give: its return value, the detections in order, and the tensor as the call
// leaves it.
struct Outcome {
    std::size_t count;
    // Every detection, kValuesPerResult values each.
    Values rows;
    // The whole tensor after the call, with the box values of accepted rows scaled in place.
    Values tensor;
};

// `tensor` is taken by value, so the scaling stays in this copy and the caller can still hand the
// unscaled values to the call under test.
Outcome reference(Values tensor, TensorGeometry geometry, int input_size, float confidence, float overlap) {
    // This reads the tensor before reference_candidates scales it. In the other order the
    // detections would be decoded from boxes already multiplied by the input size.
    const Values rows =
        lumeno::literal_class_shifted_detections(bytes_of(tensor), format_of(geometry, input_size), confidence, overlap);
    reference_candidates(tensor, geometry, input_size, confidence);
    return {rows.size() / kValuesPerResult, rows, tensor};
}

// A direct buffer holding the values, then `kGuard` bytes of kPattern past
// its capacity.
Object* tensor_buffer(FakeJvm& jvm, const Values& values, std::size_t offset = 0) {
    // `offset` is in bytes and need not be a multiple of four, so the floats may start at an
    // address not aligned for them.
    Object* buffer = guarded_tensor(jvm, values.size() * sizeof(float), offset, false);
    put_floats(buffer, 0, values.data(), values.size());
    return buffer;
}

// One call and the shape of its two buffers. The detections buffer may be smaller than the result,
// which limits what is written but not the count returned.
struct GeometryCase {
    const char* name;
    TensorGeometry geometry;
    int input_size;
    float confidence;
    float overlap;
    int candidate_percent;
    bool specials;
    // Both offsets are in bytes. The cases use 0 to 3, less than one float, to start the buffers
    // at different alignments.
    std::size_t tensor_offset;
    std::size_t detections_offset;
    // Whole rows the detections buffer holds, and bytes too few for one more.
    std::size_t detection_rows;
    // Added to the capacity after the whole rows. With 3 rows and 23 odd bytes, 3 rows may be
    // written and the 23 bytes must keep their pattern.
    std::size_t odd_bytes;
};

// GoogleTest finds PrintTo by argument type and shows the case name, where it would otherwise
// print the bytes of the struct.
void PrintTo(const GeometryCase& c, std::ostream* out) { *out << c.name; }

class PostprocessIntoGeometries : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(PostprocessIntoGeometries, MatchesThePlainReferenceAndPostprocessBuffer) {
    const GeometryCase& c = GetParam();
    const Values values = random_tensor(c.geometry, 0x1d70 + c.geometry.rows, c.candidate_percent, c.specials);
    // Computed from `values`, which stays unscaled; the call scales only the copy inside the JVM
    // buffer.
    const Outcome expected = reference(values, c.geometry, c.input_size, c.confidence, c.overlap);
    FakeJvm jvm;
    Object* tensor = tensor_buffer(jvm, values, c.tensor_offset);
    Object* detections =
        detections_buffer(jvm, {c.detection_rows * kRowBytes + c.odd_bytes, true, false, c.detections_offset});

    const jint count = postprocess_into(jvm, tensor, c.geometry.rows, c.geometry.classes, c.input_size, c.confidence,
                                        c.overlap, detections);

    // The count is of all detections kept, even when the buffer has room for fewer or for none. A
    // caller can tell from it that the list was cut.
    ASSERT_EQ(static_cast<std::size_t>(count), expected.count);
    // With room for 3 rows and more detections than that, `written` is 3 and the checks below
    // compare the first three in the reference's order.
    const std::size_t written = std::min(expected.count, c.detection_rows);
    const std::size_t written_values = written * kValuesPerResult;
    const Values expected_written(expected.rows.begin(),
                                  expected.rows.begin() + static_cast<std::ptrdiff_t>(written_values));
    // Comparing bits lets a NaN match the same NaN and tells -0 from 0, neither of which float
    // equality does.
    EXPECT_TRUE(same_bits(floats_in(detections, 0, written_values), expected_written));
    EXPECT_TRUE(pattern_from(detections, written * kRowBytes)) << "bytes past the rows written must stay";
    // Covers every value of the tensor, so a rejected row that was scaled, or an accepted row
    // scaled twice, fails here.
    EXPECT_TRUE(same_bits(floats_in(tensor, 0, values.size()), expected.tensor));
    EXPECT_TRUE(pattern_from(tensor, values.size() * sizeof(float)));
    EXPECT_EQ(pending_exception_text(jvm), "none");
    EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
    // This has to come before the comparison below, which makes another buffer in the same JVM.
    EXPECT_EQ(jvm.live_local_refs(), 2) << "only the two buffer arguments may stay";

    if (c.geometry.rows == kDefaultGeometry.rows && c.geometry.classes == kDefaultGeometry.classes) {
        // A fresh buffer filled from the unscaled values is needed, because the call above has
        // already scaled the boxes in `tensor`.
        Object* buffer = jvm.make_byte_buffer({kTensorBytes});
        put_floats(buffer, 0, values.data(), values.size());
        const std::vector<Values> rows =
            rows_of(jvm, postprocess_buffer(jvm, buffer, c.input_size, c.confidence, c.overlap));
        ASSERT_EQ(rows.size(), expected.count);
        // The other entry point returns every detection, but only the first `written` rows exist
        // in the detections buffer.
        for (std::size_t i = 0; i < written; ++i) {
            const Values row = floats_in(detections, i * kValuesPerResult, kValuesPerResult);
            ASSERT_TRUE(same_bits(row, rows[i])) << "row " << i;
        }
        // Both entry points must leave the same scaled tensor behind, not only the same
        // detections.
        EXPECT_TRUE(same_bits(floats_in(tensor, 0, values.size()), floats_in(buffer, 0, values.size())));
    }
}

// The cases vary rows, classes and input size separately: 2000 rows at 640 shows that the row
// count need not follow from the input size. 7000 detection rows for a 6300-row tensor leave room
// to spare, and `count_only` gives a buffer of capacity 0, which is accepted and not refused.
INSTANTIATE_TEST_SUITE_P(
    Geometries, PostprocessIntoGeometries,
    ::testing::Values(
        GeometryCase{"input_640_classes_5", {25200, 5}, 640, 0.5f, 0.45f, 4, false, 0, 0, 2000, 0},
        GeometryCase{"input_640_specials_unaligned", {25200, 5}, 640, 0.25f, 0.45f, 3, true, 3, 1, 2000, 5},
        GeometryCase{"top_3_of_many", {25200, 5}, 640, 0.25f, 0.45f, 3, false, 0, 2, 3, 23},
        GeometryCase{"input_320_rows_6300", {6300, 5}, 320, 0.25f, 0.45f, 10, false, 0, 2, 1000, 0},
        GeometryCase{"count_only", {6300, 5}, 320, 0.25f, 0.45f, 10, false, 1, 0, 0, 0},
        GeometryCase{"every_row_overlap_0", {6300, 5}, 320, 0.0f, 0.0f, 10, true, 2, 3, 7000, 0},
        GeometryCase{"input_416_classes_80", {10647, 80}, 416, 0.3f, 0.5f, 5, true, 1, 0, 1000, 0},
        GeometryCase{"input_640_classes_80", {25200, 80}, 640, 0.25f, 0.45f, 2, false, 2, 3, 1000, 0},
        GeometryCase{"negative_overlap", {2000, 3}, 640, 0.25f, -1.0f, 30, false, 0, 0, 10, 0},
        GeometryCase{"one_row_one_class", {1, 1}, 640, 0.25f, 0.45f, 100, false, 0, 0, 1, 0},
        GeometryCase{"most_classes", {64, kMaxClasses}, 640, 0.25f, 0.45f, 100, false, 1, 1, 64, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// The buffers are held as functions because each must be made inside the FakeJvm of the running
// test, which does not exist yet when the cases are listed.
struct RefusalCase {
    const char* name;
    int rows;
    int classes;
    // Null when the argument is null.
    std::function<Object*(FakeJvm&)> tensor;
    std::function<Object*(FakeJvm&)> detections;
    // The full text expected: the class name with slashes, then a colon and the message.
    const char* exception;
    // Nothing may follow the refusal but giving references back.
    const char* last_call;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class PostprocessIntoRefusals : public ::testing::TestWithParam<RefusalCase> {};

// The helper makes the call and checks the exception and both buffers; the test itself adds the
// check on the last JNI call.
TEST_P(PostprocessIntoRefusals, BeforeReadingOrWritingEitherBuffer) {
    const RefusalCase& c = GetParam();
    FakeJvm jvm;
    fake_jni::expect_refused_untouched(
        jvm, c.tensor ? c.tensor(jvm) : nullptr, c.detections ? c.detections(jvm) : nullptr,
        [&](Object* tensor, Object* detections) {
            // The input size, threshold and overlap are the same in every case, so a refusal can
            // come only from the buffers, rows or classes of the case.
            return postprocess_into(jvm, tensor, c.rows, c.classes, 640, 0.0f, 0.45f, detections);
        },
        c.exception);
    EXPECT_EQ(jvm.calls().back(), c.last_call);
}

// 6300 rows of 10 values: 252000 bytes. Every value 1, so a call that went on
// would accept every row at threshold 0 and scale it.
std::function<Object*(FakeJvm&)> tensor_of(ByteBufferShape shape) {
    // The shape is captured by value, since the returned function is called long after `shape` has
    // gone. Each call makes a new buffer.
    return [shape](FakeJvm& jvm) {
        Object* buffer = jvm.make_byte_buffer(shape);
        buffer->label = "tensor";
        // The division drops a part of a float: 251999 bytes take 62999 ones, and the last 3 bytes
        // are not filled.
        const Values ones(shape.capacity / sizeof(float), 1.0f);
        put_floats(buffer, 0, ones.data(), ones.size());
        return buffer;
    };
}

std::function<Object*(FakeJvm&)> detections_of(ByteBufferShape shape) {
    return [shape](FakeJvm& jvm) { return detections_buffer(jvm, shape); };
}

// Exactly the size needed for 6300 rows of 5 classes, 6300 x 10 x 4 bytes, so the valid tensor is
// also the smallest one accepted.
const auto kTensor = tensor_of({252000});
const auto kDetections = detections_of({10 * kRowBytes});
// Throwing looks up the exception class and then gives its reference back, so this release is the
// last call a refusal may record.
const char* const kThrowIllegalArgument = "DeleteLocalRef(class java/lang/IllegalArgumentException)";
const char* const kThrowNullPointer = "DeleteLocalRef(class java/lang/NullPointerException)";

// Each case departs from a valid call in one respect, so the message names that argument and no
// other. The short-tensor cases reach the same check from two sides: one byte less for 10 values a
// row, and the full 252000 bytes for 85 values a row, which need 6300 x 85 x 4 = 2142000.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PostprocessIntoRefusals,
    ::testing::Values(
        RefusalCase{"null_tensor", 6300, 5, nullptr, kDetections, "java/lang/NullPointerException: tensor is null",
                    kThrowNullPointer},
        RefusalCase{"null_detections", 6300, 5, kTensor, nullptr,
                    "java/lang/NullPointerException: detections is null", kThrowNullPointer},
        RefusalCase{"no_rows", 0, 5, kTensor, kDetections,
                    "java/lang/IllegalArgumentException: anchors is 0; at least 1 expected", kThrowIllegalArgument},
        RefusalCase{"negative_rows", -1, 5, kTensor, kDetections,
                    "java/lang/IllegalArgumentException: anchors is -1; at least 1 expected", kThrowIllegalArgument},
        RefusalCase{"no_classes", 6300, 0, kTensor, kDetections,
                    "java/lang/IllegalArgumentException: classes is 0; 1 to 2185 expected", kThrowIllegalArgument},
        RefusalCase{"one_class_too_many", 6300, kMaxClasses + 1, kTensor, kDetections,
                    "java/lang/IllegalArgumentException: classes is 2186; 1 to 2185 expected", kThrowIllegalArgument},
        RefusalCase{"heap_tensor", 6300, 5, tensor_of({252000, false}), kDetections,
                    "java/lang/IllegalArgumentException: tensor buffer is not direct", kThrowIllegalArgument},
        RefusalCase{"tensor_one_byte_short", 6300, 5, tensor_of({251999}), kDetections,
                    "java/lang/IllegalArgumentException: tensor buffer has 251999 bytes; 6300 rows of 10 values "
                    "need 252000",
                    kThrowIllegalArgument},
        RefusalCase{"tensor_short_of_85_values", 6300, 80, kTensor, kDetections,
                    "java/lang/IllegalArgumentException: tensor buffer has 252000 bytes; 6300 rows of 85 values "
                    "need 2142000",
                    kThrowIllegalArgument},
        RefusalCase{"read_only_tensor", 6300, 5, tensor_of({252000, true, true}), kDetections,
                    "java/lang/IllegalArgumentException: tensor buffer is read-only", kThrowIllegalArgument},
        RefusalCase{"heap_detections", 6300, 5, kTensor, detections_of({240, false}),
                    "java/lang/IllegalArgumentException: detections buffer is not direct", kThrowIllegalArgument},
        RefusalCase{"read_only_detections", 6300, 5, kTensor, detections_of({240, true, true}),
                    "java/lang/IllegalArgumentException: detections buffer is read-only", kThrowIllegalArgument}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PostprocessInto, MakesOnlyTheBufferChecksAsJniCalls) {
    FakeJvm jvm;
    Object* tensor = tensor_buffer(jvm, random_tensor({6300, 5}, 3, 10, false));
    Object* detections = detections_buffer(jvm, {100 * kRowBytes});

    // A positive count shows that the call went through decoding and suppression, so the list of
    // JNI calls below is that of a complete call and not of an early return.
    EXPECT_GT(postprocess_into(jvm, tensor, 6300, 5, 320, 0.25f, 0.45f, detections), 0);

    std::vector<std::string> expected;
    // The tensor's checks come first, then the same seven calls for the detections. The whole list
    // is compared, so an added call, a missing one or a changed order fails.
    for (const std::string buffer : {"tensor", "detections"}) {
        expected.insert(expected.end(), {"GetDirectBufferAddress(" + buffer + ")",
                                         "GetDirectBufferCapacity(" + buffer + ")", "GetObjectClass(" + buffer + ")",
                                         "GetMethodID(class java/nio/DirectByteBuffer, \"isReadOnly\", \"()Z\")",
                                         "CallBooleanMethod(" + buffer + ", isReadOnly)", "ExceptionCheck()",
                                         "DeleteLocalRef(class java/nio/DirectByteBuffer)"});
    }
    EXPECT_EQ(jvm.calls(), expected);
}

// Native allocations of a call, and the most native memory it holds at once.
using NativeCost = allocation_counter::Cost;
using allocation_counter::cost_of;

// The JVM and both buffers are made before measuring starts, so only what the call itself
// allocates is counted. The tensor is a copy, and `values` stays unscaled for the caller.
NativeCost cost_of_into(const Values& values, TensorGeometry geometry, float confidence) {
    FakeJvm jvm;
    Object* tensor = tensor_buffer(jvm, values);
    Object* detections = detections_buffer(jvm, {64 * kRowBytes});
    return cost_of([&] {
        postprocess_into(jvm, tensor, geometry.rows, geometry.classes, 640, confidence, 0.45f, detections);
    });
}

// What suppression of the candidates takes.
void suppression_of(const std::vector<bbox>& candidates) {
    // Only the cost matters, so the result is dropped. The overlap must stay the 0.45 that
    // cost_of_into passes, or the two would suppress different boxes and their costs could differ.
    lumeno::kept_positions(candidates, 0.45f, lumeno::OverlapRule::kOwnArea);
}

// The candidate vector, reserved once at exactly its final size, and what
// suppression takes.
TEST(PostprocessInto, AllocatesOnceBesidesSuppressionAtAnyCandidateCount) {
    // 0 percent covers the call with no candidate, which must allocate nothing; 100 gives all
    // 25200 rows a high objectness.
    for (const int percent : {0, 1, 10, 100}) {
        SCOPED_TRACE("candidate percent " + std::to_string(percent));
        const TensorGeometry geometry{25200, 5};
        const Values values = random_tensor(geometry, 17, percent, false);
        // reference_candidates scales the tensor it is given, so it gets a copy and the measured
        // call below still starts from unscaled values.
        Values scaled = values;
        const std::vector<bbox> candidates = reference_candidates(scaled, geometry, 640, 0.25f);
        // Measured on the shifted candidates, the same boxes the call suppresses, so the two costs
        // can be compared exactly.
        const NativeCost suppression = cost_of([&] { suppression_of(candidates); });

        const NativeCost into = cost_of_into(values, geometry, 0.25f);

        // The one extra allocation is the candidate vector. Growing it step by step would add more
        // and fail here.
        EXPECT_EQ(into.allocations, candidates.empty() ? 0 : 1 + suppression.allocations);
        EXPECT_LE(into.allocations, 12u);
        // The two peaks add up because the candidate vector is still alive while suppression works
        // on it. An exact match also rules out spare capacity.
        EXPECT_EQ(into.peak_bytes, candidates.size() * sizeof(bbox) + suppression.peak_bytes)
            << "room for exactly the candidates, held while suppression runs";
    }
}

// Rows whose later classes score NaN next to a low class 0: a count that let
// the NaN win would count them, and room for them would be reserved in vain.
TEST(PostprocessInto, CountsCandidatesByTheRuleItDecodesThemBy) {
    const TensorGeometry geometry{6300, 5};
    Values values = random_tensor(geometry, 31, 10, false);
    const std::size_t width = values_per_row(geometry.classes);
    // Every third row is changed, 2100 of the 6300. The others keep their random values and supply
    // the real candidates.
    for (std::size_t row = 0; row < static_cast<std::size_t>(geometry.rows); row += 3) {
        float* const v = values.data() + row * width;
        // The objectness alone is above the 0.25 threshold, so the row is rejected only if the
        // class score of 0.1 is taken into account and the NaNs are passed over.
        v[kObjectness] = 0.9f;
        v[kFirstClassScore] = 0.1f;
        std::fill(v + kFirstClassScore + 1, v + width, std::numeric_limits<float>::quiet_NaN());
    }
    Values scaled = values;
    const std::vector<bbox> candidates = reference_candidates(scaled, geometry, 640, 0.25f);
    const NativeCost suppression = cost_of([&] { suppression_of(candidates); });

    const NativeCost into = cost_of_into(values, geometry, 0.25f);

    EXPECT_EQ(into.allocations, 1 + suppression.allocations);
    // If the changed rows were counted, the peak would be higher by up to 2100 records, although
    // the detections would be the same.
    EXPECT_EQ(into.peak_bytes, candidates.size() * sizeof(bbox) + suppression.peak_bytes);
}

// The same 200-odd candidate rows in a short and a long tensor, with 5 and 80
// classes (scores of classes 5 to 79 are 0).
TEST(PostprocessInto, TakesNativeMemoryByCandidatesNotByRows) {
    // Half of the 400 rows get a high objectness, which gives the candidates that all three
    // tensors share.
    const TensorGeometry source_geometry{400, 5};
    const std::size_t source_width = values_per_row(source_geometry.classes);
    const Values source = random_tensor(source_geometry, 23, 50, false);
    std::vector<NativeCost> costs;
    for (const TensorGeometry geometry : {source_geometry, TensorGeometry{25200, 5}, TensorGeometry{25200, 80}}) {
        // The rows left at zero have objectness 0 and fail the 0.25 threshold, so a longer tensor
        // adds rows but no candidates.
        Values values(static_cast<std::size_t>(geometry.rows) * values_per_row(geometry.classes), 0.0f);
        for (std::size_t row = 0; row < static_cast<std::size_t>(source_geometry.rows); ++row) {
            // The source row is always 10 values wide, but the target row starts at a multiple of
            // its own width: row 1 goes to index 10 with 5 classes and to index 85 with 80. The 75
            // values after the copied ones stay 0.
            const auto first = source.begin() + static_cast<std::ptrdiff_t>(row * source_width);
            std::copy(first, first + static_cast<std::ptrdiff_t>(source_width),
                      values.begin() + static_cast<std::ptrdiff_t>(row * values_per_row(geometry.classes)));
        }
        costs.push_back(cost_of_into(values, geometry, 0.25f));
    }
    // The tensors range from 16000 bytes to over 8 million, so any copy of the tensor or any array
    // with one entry a row would show as a difference.
    for (const NativeCost& cost : costs) {
        EXPECT_EQ(cost.allocations, costs[0].allocations);
        EXPECT_EQ(cost.peak_bytes, costs[0].peak_bytes);
    }
    EXPECT_LT(costs[0].peak_bytes, 200 * 100u) << "about 24 bytes a candidate for the records, plus suppression's";
}

// Repeats the call with an allocation failing at different points until one call completes, and
// checks after each that nothing leaked and that the result is either complete or an error.
TEST(PostprocessInto, NativeAllocationFailureBecomesAnOutOfMemoryError) {
    const TensorGeometry geometry{6300, 5};
    const Values values = random_tensor(geometry, 29, 5, false);
    const Outcome expected = reference(values, geometry, 320, 0.25f, 0.45f);
    allocation_counter::until_completed_despite_allocation_failures([&](std::size_t countdown) {
        // Each attempt needs its own JVM and buffers: an exception still pending or a tensor
        // already scaled by the last attempt would spoil the next.
        FakeJvm jvm;
        Object* tensor = tensor_buffer(jvm, values);
        Object* detections = detections_buffer(jvm, {1000 * kRowBytes});
        // Taken after the buffers are made and outside failing_after, so the test's own
        // allocations neither fail nor count as a leak.
        const std::size_t live_bytes_before = allocation_counter::live_bytes();
        const jint count = allocation_counter::failing_after(
            countdown, [&] { return postprocess_into(jvm, tensor, 6300, 5, 320, 0.25f, 0.45f, detections); });

        // Holds on both paths: a call that fails halfway must free what it had already taken.
        EXPECT_EQ(allocation_counter::live_bytes(), live_bytes_before);
        EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
        if (jvm.pending_exception() == nullptr) {
            EXPECT_EQ(static_cast<std::size_t>(count), expected.count);
            // All detections fit: about 5 percent of 6300 rows, some 315, get a high objectness,
            // and the buffer has room for 1000.
            EXPECT_TRUE(same_bits(floats_in(detections, 0, expected.rows.size()), expected.rows));
            return true;
        }
        // With an exception pending the count is 0, so it cannot be mistaken for a partial result.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(pending_exception_text(jvm),
                  "java/lang/OutOfMemoryError: native memory ran out while post-processing");
        EXPECT_TRUE(pattern_from(detections, 0)) << "no detection is written before suppression ends";
        return false;
    });
}

// A full tensor of separate boxes, 1.5 pixels wide in 4-pixel slots of a
// 640-pixel square, every row accepted and every box kept: the call's
// largest sorts.
Values separate_boxes_tensor() {
    const std::size_t width = values_per_row(kDefaultGeometry.classes);
    Values values(static_cast<std::size_t>(kDefaultGeometry.rows) * width, 0.0f);
    for (std::size_t row = 0; row < static_cast<std::size_t>(kDefaultGeometry.rows); ++row) {
        float* const v = values.data() + row * width;
        // 160 slots of 4 pixels fill the width, and 25200 rows need 158 lines of them, the last
        // centred at 157 x 4 + 2 = 630. Row 161 is centred at (6, 6). Neighbours 1.5 wide with
        // centres 4 apart leave 2.5 pixels between them, so no two boxes overlap.
        v[0] = static_cast<float>(row % 160 * 4 + 2) / 640.0f;
        v[1] = static_cast<float>(row / 160 * 4 + 2) / 640.0f;
        v[2] = 1.5f / 640.0f;
        v[3] = 1.5f / 640.0f;
        // Objectness runs from 0.5 to 0.9995 and repeats every 1000 rows. All values pass a 0.25
        // threshold, and each occurs 25 or 26 times, so the sort also has many ties.
        v[kObjectness] = 0.5f + static_cast<float>(row % 1000) / 2000.0f;
        v[kFirstClassScore + row % kDefaultGeometry.classes] = 1.0f;
    }
    return values;
}

// Runs `work` on a new thread with a stack of `bytes`, or of the platform's
// least when that is more (glibc on arm64 allows no less than 128 KB).
// Returns the stack size used.
std::size_t run_on_small_stack(std::size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    // The checks here are EXPECT and not ASSERT because GoogleTest's fatal assertions return
    // without a value, which a function returning a size cannot do.
    EXPECT_EQ(pthread_attr_init(&attributes), 0);
    int set = pthread_attr_setstacksize(&attributes, bytes);
    if (set == EINVAL) {
        // The cast is needed because PTHREAD_STACK_MIN is not a std::size_t everywhere; on some
        // platforms it is a call that returns a long.
        bytes = static_cast<std::size_t>(PTHREAD_STACK_MIN);
        set = pthread_attr_setstacksize(&attributes, bytes);
    }
    EXPECT_EQ(set, 0);
    pthread_t thread;
    // pthread_create takes a plain function pointer, so the lambda captures nothing and gets
    // `work` through its argument.
    const auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // The const_cast only fits the void* parameter; `run` casts back to a const function and
    // changes nothing.
    EXPECT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    // Joining before the return keeps `work` alive for as long as the thread uses it, and makes
    // what the thread wrote visible to the caller.
    EXPECT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    return bytes;
}

// Native threads and some pools have stacks of 64 KB or less; a stack
// overflow would crash the test.
TEST(PostprocessInto, RunsAFullTensorOfKeptBoxesOnA64KbStack) {
    const Values values = separate_boxes_tensor();
    // The tensor, JVM and buffers are made on the test's own thread, so the small stack carries
    // little besides the call itself.
    FakeJvm jvm;
    Object* tensor = tensor_buffer(jvm, values);
    Object* detections = detections_buffer(jvm, {std::size_t{kDefaultGeometry.rows} * kRowBytes});
    // -1 is not a count the call should return, so it shows up below if the thread never set a
    // result.
    jint count = -1;
    const std::size_t stack = run_on_small_stack(64 * 1024, [&] {
        count = postprocess_into(jvm, tensor, kDefaultGeometry.rows, kDefaultGeometry.classes, 640, 0.25f, 0.45f, detections);
    });
    // The platform may have forced a larger stack than the 64 KB asked for, so the size really
    // used is recorded with the test result.
    RecordProperty("stack_bytes", std::to_string(stack));
    // A count equal to the rows shows that no row was rejected and no box suppressed, so the call
    // did handle the full load.
    EXPECT_EQ(count, kDefaultGeometry.rows);
    EXPECT_EQ(pending_exception_text(jvm), "none");
}

}  // namespace
