// postprocessFormatted through the fake JNIEnv: every format against the
// literal decoding and suppression bit for bit, what sets it apart from
// postprocessInto, the refusals, which touch neither buffer, the JNI calls,
// and byte counts checked in a 32-bit size_t.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "allocation_counter.h"
#include "anchor_row.h"
#include "bits.h"
#include "candidates.h"
#include "checked_size.h"
#include "class_shift_adapter.h"
#include "decoding.h"
#include "fake_jni.h"
#include "format_tensors.h"
#include "guarded_buffers.h"
#include "literal_decoding.h"
#include "native_methods.h"
#include "output_format.h"
#include "suppress.h"

namespace {

using fake_jni::ByteBufferShape;
using fake_jni::detections_buffer;
using fake_jni::guarded_tensor;
using fake_jni::pattern_from;
using fake_jni::FakeJvm;
using fake_jni::floats_in;
using fake_jni::Object;
using fake_jni::pending_exception_text;
using fake_jni::postprocess_formatted;
using fake_jni::postprocess_into;
using lumeno::ElementType;
using lumeno::FormatArguments;
using lumeno::FormatOption;
using lumeno::OutputFormat;
using lumeno::kValuesPerResult;

using fake_jni::Bytes;
using fake_jni::checked;
using fake_jni::tensor_buffer;
using fake_jni::tensor_for;
using Values = std::vector<float>;

// Six floats of 4 bytes, the corners x1, y1, x2, y2, then score and class, make 24 bytes.
constexpr std::size_t kRowBytes = kValuesPerResult * sizeof(float);
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Options are bits that combine with |, so the tests work with them as int.
constexpr int bit(FormatOption option) { return static_cast<int>(option); }

struct FormatCase {
    std::string name;
    FormatArguments arguments;
    float confidence;
    float overlap;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// Quantized thresholds are a converted value, so scores meet them exactly.
float threshold_for(const FormatArguments& arguments, int q) {
    // Float32 tensors have no stored levels, so q plays no part and the threshold is 0.5.
    if ((arguments.options & (bit(FormatOption::kUint8) | bit(FormatOption::kInt8))) == 0) {
        return 0.5f;
    }
    // q counts levels from the bottom of the type, so one q means the same level for both. With
    // scale 1/255, uint8 with zero point 0 and q 124 gives 124 / 255; int8 with zero point -128
    // stores -4, and -4 + 128 is 124 again.
    const int stored = (arguments.options & bit(FormatOption::kInt8)) != 0 ? q - 128 : q;
    return static_cast<float>(stored - arguments.zero_point) * arguments.scale;
}

// Every combination of layout, objectness, element type, box units, grouping
// and overlap rule, with zero points at the ends of their type and a rectangular input.
std::vector<FormatCase> every_format() {
    // 32 shapes by 3 types are 96 cases. The 8 shapes that have objectness and are not columns add
    // an end-to-end twin for float32 and for uint8, 16 more, which makes 112.
    std::vector<FormatCase> cases;
    const int types[] = {0, bit(FormatOption::kUint8), bit(FormatOption::kInt8)};
    // Each of the five bits of shape switches one option, so counting to 32 visits every
    // combination once.
    for (int shape = 0; shape < 32; ++shape) {
        for (const int type : types) {
            const int options = (shape & 1 ? bit(FormatOption::kColumns) : 0) |
                                (shape & 2 ? bit(FormatOption::kWithoutObjectness) : 0) |
                                (shape & 4 ? bit(FormatOption::kBoxesInPixels) : 0) |
                                (shape & 8 ? bit(FormatOption::kClassAgnostic) : 0) |
                                (shape & 16 ? bit(FormatOption::kOwnArea) : 0) | type;
            // The type options are even numbers, so the parity of shape decides: row layouts get
            // the low end of the type and column layouts the high end.
            const bool low_end = (shape + type) % 2 == 0;
            int zero_point = 0;
            if (type == bit(FormatOption::kUint8)) zero_point = low_end ? 0 : 255;
            if (type == bit(FormatOption::kInt8)) zero_point = low_end ? -128 : 127;
            // Stored levels span 255 steps: 2.5 stretches them to 637.5, about the input's width
            // in pixels, and 1/255 to 1, the range of normalized boxes. Float32 values are not
            // converted, but their scale must still be finite and above 0, or the arguments are
            // refused.
            const float scale = type == 0 ? 1.0f : (shape & 4 ? 2.5f : 1.0f / 255);
            // Anchor and class counts change with shape, from 800 to 1017 anchors and from 1 to 7
            // classes, so a wrong stride or a forgotten loop tail has many sizes to show itself
            // at.
            const FormatArguments arguments{800 + 7 * shape, 1 + shape % 7, options, scale, zero_point, 640, 384};
            // GoogleTest takes letters, digits and underscores in a parameter name, so the zero
            // point is moved up by 128 to avoid a minus sign: -128 becomes 0 and 255 becomes 383.
            std::string name = std::string(shape & 1 ? "columns" : "rows") + (shape & 2 ? "_none" : "_objectness") +
                               (type == 0 ? "_float32" : type == bit(FormatOption::kUint8) ? "_uint8" : "_int8") +
                               "_zero_" + std::to_string(zero_point + 128) + (shape & 4 ? "_pixels" : "_units") +
                               (shape & 8 ? "_agnostic" : "_by_class") + (shape & 16 ? "_iou" : "_own_area");
            cases.push_back({name, arguments, threshold_for(arguments, 124), 0.45f});
            // End-to-end rows of the same values, never suppressed; int8 bytes at these
            // scales hold no whole class value.
            if ((shape & 3) == 0 && type != bit(FormatOption::kInt8)) {
                // End-to-end is refused together with columns or without objectness, which is why
                // the condition asks for shape & 3 to be 0. That also guarantees that the name
                // starts with rows_objectness, the prefix cut off below.
                FormatArguments rows = arguments;
                rows.options |= bit(FormatOption::kEndToEnd);
                cases.push_back({"end_to_end" + name.substr(std::string("rows_objectness").size()), rows,
                                 threshold_for(rows, 124), 0.45f});
            }
        }
    }
    return cases;
}

class PostprocessFormatted : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PostprocessFormatted, GivesTheLiteralDecodingAndSuppressionBitForBit) {
    const FormatCase& c = GetParam();
    const OutputFormat format = checked(c.arguments);
    const Bytes bytes = tensor_for(format, 0xF0 + static_cast<std::uint64_t>(c.arguments.options));
    const Values expected = lumeno::literal_formatted_detections(bytes.data(), format, c.confidence, c.overlap);
    const std::size_t expected_count = expected.size() / kValuesPerResult;
    // More than 3 detections leave room for at least 2 rows after the subtraction below, so the
    // buffer is always both written to and too small.
    ASSERT_GT(expected_count, 3u) << "the tensor must give detections to compare";
    const std::size_t room = expected_count - 2;
    FakeJvm jvm;
    Object* tensor = tensor_buffer(jvm, bytes, c.arguments.options % 4, true);
    // Room for two rows fewer than there are, plus 5 bytes that cannot hold a 24-byte row,
    // starting one byte into the storage so that the floats are unaligned.
    Object* detections = detections_buffer(jvm, {room * kRowBytes + 5, true, false, 1});

    const jint count = postprocess_formatted(jvm, tensor, c.arguments, c.confidence, c.overlap, detections);

    EXPECT_EQ(pending_exception_text(jvm), "none");
    // The count is of the detections found, not of those written: with 40 found the call returns
    // 40 and writes 38, so a caller can tell that its buffer was too small.
    ASSERT_EQ(static_cast<std::size_t>(count), expected_count);
    const Values written(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(room * kValuesPerResult));
    EXPECT_TRUE(same_bits(floats_in(detections, 0, room * kValuesPerResult), written));
    EXPECT_TRUE(pattern_from(detections, room * kRowBytes)) << "only whole rows that fit are written";
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), tensor->bytes.begin() + tensor->offset)) << "only read";
    EXPECT_TRUE(pattern_from(tensor, bytes.size()));
    EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
    EXPECT_EQ(jvm.live_local_refs(), 2) << "only the two buffer arguments may stay";
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, PostprocessFormatted, ::testing::ValuesIn(every_format()),
                         [](const auto& test) { return test.param.name; });

// The call takes the candidates' memory, as decoding grows it, and what
// suppression takes, and nothing else: the detections go straight into the
// buffer, with no copy of the candidates or the kept rows.
TEST(PostprocessFormatted, AllocatesOnlyWhatDecodingAndSuppressionTake) {
    // The three formats are float32 rows, float32 columns without objectness, and int8 columns
    // grouped without regard to class, so the claim does not rest on one layout, type or grouping.
    const int columns = bit(FormatOption::kColumns) | bit(FormatOption::kWithoutObjectness);
    for (const FormatArguments& arguments :
         {FormatArguments{2000, 5, 0, 1.0f, 0, 640, 640}, FormatArguments{8400, 80, columns, 1.0f, 0, 640, 640},
          FormatArguments{4000, 3, columns | bit(FormatOption::kInt8) | bit(FormatOption::kClassAgnostic), 1.0f / 255,
                          -128, 640, 384}}) {
        SCOPED_TRACE(std::to_string(arguments.anchors) + " anchors, options " + std::to_string(arguments.options));
        const OutputFormat format = checked(arguments);
        const Bytes bytes = tensor_for(format, 0x5EED);
        lumeno::Candidates decoded;
        // Decoding and suppression are each measured alone, with the tensor and thresholds of the
        // full call below. Decoding has to come first, because its records are the input of
        // suppression.
        const auto decoding = allocation_counter::cost_of([&] { lumeno::decode(&decoded, bytes.data(), format, 0.3f); });
        ASSERT_GT(decoded.records.size(), 50u) << "the tensor must give candidates";
        const auto suppression = allocation_counter::cost_of([&] {
            lumeno::kept_in_groups(decoded.records, format.classes, 0.45f, format.overlap_rule, format.grouping);
        });
        // What the candidates hold while suppression runs. It takes capacity() and not size(),
        // because a grown vector may own more than it has filled and that memory counts too.
        const std::size_t decoded_bytes =
            decoded.records.capacity() * sizeof(bbox) + decoded.anchors.capacity() * sizeof(int);
        FakeJvm jvm;
        Object* tensor = tensor_buffer(jvm, bytes, 0, true);
        Object* detections = detections_buffer(jvm, {64 * kRowBytes});

        // The JVM and both buffers are set up before this, so their memory stays out of the count.
        const auto call = allocation_counter::cost_of(
            [&] { postprocess_formatted(jvm, tensor, arguments, 0.3f, 0.45f, detections); });

        EXPECT_EQ(call.allocations, decoding.allocations + suppression.allocations);
        // The peak falls either while decoding grows its vectors, when an old and a new block
        // exist together, or in suppression, on top of the candidates still held. If decoding
        // peaked at 300 bytes and left 200, and suppression took 80, the call's peak would be
        // max(300, 280) = 300.
        EXPECT_EQ(call.peak_bytes, std::max(decoding.peak_bytes, decoded_bytes + suppression.peak_bytes));
    }
}

// Thresholds other than the table's: NaN accepts nothing, -infinity every
// anchor whose scores are not NaN, and a threshold between two quantized
// levels must not round to either.
TEST(PostprocessFormatted, HoldsToTheLiteralDecodingAtAnyThreshold) {
    for (const FormatCase& c : every_format()) {
        const OutputFormat format = checked(c.arguments);
        const Bytes bytes = tensor_for(format, 7);
        // Midway between two neighbouring levels: for uint8 at scale 2.5 and zero point 0, levels
        // 128 and 129 are 320 and 322.5 and the threshold is 321.25. For float32 both terms are
        // 0.5, and so is the result.
        const float between = (threshold_for(c.arguments, 128) + threshold_for(c.arguments, 129)) * 0.5f;
        for (const float confidence : {kNaN, -kInf, between, 0.0f}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(confidence));
            const Values expected = lumeno::literal_formatted_detections(bytes.data(), format, confidence, 0.5f);
            FakeJvm jvm;
            Object* tensor = tensor_buffer(jvm, bytes, 0, false);
            // The buffer has exactly the bytes of the expected rows. With a NaN threshold nothing
            // is expected, so the capacity is 0 and the call must return 0.
            Object* detections = detections_buffer(jvm, {expected.size() * sizeof(float), true, false, 0});
            const jint count = postprocess_formatted(jvm, tensor, c.arguments, confidence, 0.5f, detections);
            ASSERT_EQ(static_cast<std::size_t>(count) * kValuesPerResult, expected.size());
            ASSERT_TRUE(same_bits(floats_in(detections, 0, expected.size()), expected));
        }
    }
}

// The default tensor, with NaN, infinities and signed zeros: the rows of the
// geometry method, which scales the tensor where this one only reads it.
// Two boxes of class 3 with the same score, the second 2 pixels to the
// right, and one box of class 1; 640 x 640 input, own-area rule at 0.45.
// postprocessInto shifts class 3 by 23040, which rounds each corner to a
// multiple of 1/512, and takes the later of the two equal scores first.
// postprocessFormatted returns the decoded corners and the earlier anchor.
TEST(PostprocessFormatted, ReturnsTheDecodedCornersAndTheEarlierOfEqualScores) {
    const FormatArguments arguments{3, 5, bit(FormatOption::kOwnArea), 1.0f, 0, 640, 640};
    const OutputFormat format = checked(arguments);
    // 3 anchors of 10 floats are 120 bytes, the size of the array copied in. bytes() holds no
    // value when the size overflows, which these small counts rule out, so it is dereferenced
    // directly.
    Bytes bytes(*format.bytes());
    // Each anchor has 4 box values, objectness and 5 classes, so class 3 is value 5 + 3 = 8 and
    // class 1 is value 6. Objectness 1 leaves the scores at exactly 0.75 and 0.5.
    const float anchors[3][10] = {{0.30013f, 0.40017f, 0.1f, 0.1f, 1.0f, 0, 0, 0, 0.75f, 0},
                                  {0.30326f, 0.40017f, 0.1f, 0.1f, 1.0f, 0, 0, 0, 0.75f, 0},
                                  {0.70011f, 0.2f, 0.05f, 0.05f, 1.0f, 0, 0.5f, 0, 0, 0}};
    std::memcpy(bytes.data(), anchors, sizeof anchors);
    // Repeats the decoding arithmetic step by step in float, as the result is compared bit for bit
    // and regrouping the terms could change the last bit. The index gives value 8 for class 3 and
    // value 6 for class 1.
    const auto decoded = [](const float* v, int label) {
        const float x = v[0] * 640.0f, y = v[1] * 640.0f, w = v[2] * 640.0f, h = v[3] * 640.0f;
        return Values{x - w * 0.5f, y - h * 0.5f, x + w * 0.5f, y + h * 0.5f, v[8 - 2 * (label == 1)],
                      static_cast<float>(label)};
    };
    // The higher score comes first: class 3 at 0.75, then class 1 at 0.5. The second anchor is
    // missing because its 64-pixel box is only 0.00313 * 640 = 2 pixels away, an overlap of about
    // 0.97, far above 0.45.
    Values expected = decoded(anchors[0], 3);
    const Values class_1 = decoded(anchors[2], 1);
    expected.insert(expected.end(), class_1.begin(), class_1.end());
    FakeJvm jvm;
    Object* formatted_rows = detections_buffer(jvm, {10 * kRowBytes});
    Object* geometry_rows = detections_buffer(jvm, {10 * kRowBytes});

    ASSERT_EQ(postprocess_formatted(jvm, tensor_buffer(jvm, bytes, 0, true), arguments, 0.25f, 0.45f, formatted_rows),
              2);
    // Gets a second buffer made from the original bytes, because this method writes to its tensor.
    ASSERT_EQ(postprocess_into(jvm, tensor_buffer(jvm, bytes, 0, false), 3, 5, 640, 0.25f, 0.45f, geometry_rows), 2);

    EXPECT_TRUE(same_bits(floats_in(formatted_rows, 0, 12), expected));
    const Values shifted = floats_in(geometry_rows, 0, 12);
    EXPECT_GT(shifted[0], expected[0] + 1.0f) << "the later anchor, 2 pixels right, taken first";
    // Both class 3 anchors have y 0.40017, so the choice between them cannot alter the top corner;
    // a difference in this value comes from rounding alone.
    EXPECT_FALSE(same_bits(Values(shifted.begin() + 1, shifted.begin() + 2), Values{expected[1]}))
        << "the shift's rounding";
}

// A scale of 3e38 takes every stored value from 2 up to infinity: class 1's
// higher byte converts to the same score as class 0's, so class 0 stays the
// best, as it does for any two equal scores.
TEST(PostprocessFormatted, KeepsTheFirstClassOfEqualScoresFromDifferentBytes) {
    for (const int type : {bit(FormatOption::kUint8), bit(FormatOption::kInt8)}) {
        const FormatArguments arguments{1, 2, type, 3e38f, 0, 640, 640};
        const OutputFormat format = checked(arguments);
        Bytes bytes(*format.bytes());
        // The four box values convert to 0, so the corners stay 0 instead of becoming infinite or
        // NaN. Objectness 1 converts to 3e38, which is still finite, and its product with either
        // infinite class score is infinity.
        const int stored[] = {0, 0, 0, 0, 1, 100, 120};
        for (std::size_t value = 0; value < format.values_per_anchor(); ++value) {
            fake_jni::put(bytes, format.type, format.index_of(0, value), 0.0f, stored[value]);
        }
        const Values expected = lumeno::literal_formatted_detections(bytes.data(), format, 0.5f, 0.45f);
        FakeJvm jvm;
        Object* detections = detections_buffer(jvm, {kRowBytes});

        ASSERT_EQ(postprocess_formatted(jvm, tensor_buffer(jvm, bytes, 0, true), arguments, 0.5f, 0.45f, detections),
                  1);

        EXPECT_TRUE(same_bits(floats_in(detections, 0, kValuesPerResult), expected));
        // Pins the reference to values worked out by hand: without this line both decodings could
        // agree on class 1 and the test would pass.
        EXPECT_TRUE(same_bits(expected, Values{0, 0, 0, 0, kInf, 0}));
    }
}

// Value-major scores without objectness, where a block's screen finds each
// anchor's highest score and the judging reads up to the first class that
// reaches it: ties keep the first class, -0 ties +0, a NaN of class 0 stays
// the score (and fails) even beside a passing class, later NaNs never win, an
// anchor of NaNs alone meets -infinity only as NaN; the anchors sit on both
// sides of a block's edge and at the tensor's end.
TEST(PostprocessFormatted, JudgesValueMajorScoresAsTheLiteralDecoding) {
    // Each entry holds the four class scores of one anchor. The first gives class 1 at 0.7, not
    // class 2; the fifth keeps class 0's NaN in spite of the 0.9; the sixth passes over the NaN of
    // class 1 and gives class 2 at 0.8; the last gives class 0 at infinity.
    const std::vector<std::vector<float>> scores = {
        {0.1f, 0.7f, 0.7f, 0.2f}, {0.7f, 0.7f, 0.1f, 0.7f}, {-0.0f, 0.0f, -1.0f, -0.0f},
        {0.0f, -0.0f, -0.0f, 0.0f}, {kNaN, 0.9f, 0.1f, 0.2f}, {0.3f, kNaN, 0.8f, kNaN},
        {kNaN, kNaN, kNaN, kNaN}, {0.1f, 0.2f, 0.3f, 0.9f}, {-kInf, -kInf, -kInf, -kInf},
        {kInf, 0.5f, kInf, 1.0f}};
    const int anchors = 300;
    const FormatArguments arguments{anchors, 4, bit(FormatOption::kColumns) | bit(FormatOption::kWithoutObjectness),
                                    1.0f, 0, 640, 640};
    const OutputFormat format = checked(arguments);
    Bytes bytes(*format.bytes());
    // Entry i of scores goes to anchor placed[i], so both lists need the same length and no anchor
    // may appear twice. 255 and 256 are the two sides of the block's edge, 298 and 299 the last of
    // the 300 anchors.
    const std::size_t placed[] = {0, 1, 254, 255, 256, 257, 150, 298, 299, 100};
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const std::size_t anchor = placed[i];
        // The x centre moves by 0.002 with each entry, 1.28 pixels, so the corners of a result
        // tell which anchor it came from.
        const float box[4] = {0.1f + 0.002f * static_cast<float>(i), 0.5f, 0.01f, 0.01f};
        for (std::size_t value = 0; value < 4; ++value) {
            fake_jni::put(bytes, format.type, format.index_of(anchor, value), box[value], 0);
            fake_jni::put(bytes, format.type, format.index_of(anchor, 4 + value), scores[i][value], 0);
        }
    }
    // 0.7 equals several of the scores, so the treatment of a score right on the threshold is
    // compared too. 0 and -0 compare equal although their bits differ, which a comparison of bit
    // patterns would get wrong.
    for (const float confidence : {0.5f, 0.0f, -0.0f, -kInf, 0.7f}) {
        SCOPED_TRACE(confidence);
        const Values expected = lumeno::literal_formatted_detections(bytes.data(), format, confidence, 0.5f);
        // An empty expectation would let the comparison pass without testing anything.
        ASSERT_GT(expected.size(), 0u);
        FakeJvm jvm;
        Object* detections = detections_buffer(jvm, {expected.size() * sizeof(float)});
        const jint count =
            postprocess_formatted(jvm, tensor_buffer(jvm, bytes, 0, true), arguments, confidence, 0.5f, detections);
        ASSERT_EQ(static_cast<std::size_t>(count) * kValuesPerResult, expected.size());
        EXPECT_TRUE(same_bits(floats_in(detections, 0, expected.size()), expected));
    }
}

TEST(PostprocessFormatted, MakesOnlyTheBufferChecksOfDetectionsBesidesTheTensorsAddress) {
    const FormatArguments arguments{300, 3, bit(FormatOption::kColumns), 1.0f, 0, 640, 640};
    FakeJvm jvm;
    Object* tensor = tensor_buffer(jvm, tensor_for(checked(arguments), 5), 0, true);
    Object* detections = detections_buffer(jvm, {100 * kRowBytes});

    // A positive count proves that the call went through decoding, so the list below is that of a
    // full run and not of a refusal.
    EXPECT_GT(postprocess_formatted(jvm, tensor, arguments, 0.5f, 0.45f, detections), 0);

    // The tensor gets no isReadOnly query, as the method only reads it; detections do, since a
    // read-only buffer has to be refused before the first write. Rows reach the caller through the
    // buffer's memory and the result is an int, so no array or element reference is made for them.
    EXPECT_EQ(jvm.calls(), (std::vector<std::string>{
                               "GetDirectBufferAddress(tensor)", "GetDirectBufferCapacity(tensor)",
                               "GetDirectBufferAddress(detections)", "GetDirectBufferCapacity(detections)",
                               "GetObjectClass(detections)",
                               "GetMethodID(class java/nio/DirectByteBuffer, \"isReadOnly\", \"()Z\")",
                               "CallBooleanMethod(detections, isReadOnly)", "ExceptionCheck()",
                               "DeleteLocalRef(class java/nio/DirectByteBuffer)"}));
}

// A JVM that cannot tell a direct buffer's capacity: nothing is read from
// such a tensor, nothing written into such a detections buffer.
TEST(PostprocessFormatted, TakesAnUnknownCapacityForNoBytes) {
    const FormatArguments arguments{300, 3, 0, 1.0f, 0, 640, 640};
    const Bytes bytes = tensor_for(checked(arguments), 5);
    {
        FakeJvm jvm;
        Object* tensor = tensor_buffer(jvm, bytes, 0, false);
        // The bytes are there, but their number counts as 0, which is less than the 300 * 8 * 4 =
        // 9600 needed, so the call is refused. For the detections buffer further down, 0 bytes is
        // an acceptable size with room for no rows.
        tensor->capacity_unknown = true;
        EXPECT_EQ(postprocess_formatted(jvm, tensor, arguments, 0.5f, 0.45f, detections_buffer(jvm, {240})), 0);
        EXPECT_EQ(pending_exception_text(jvm),
                  "java/lang/IllegalArgumentException: tensor buffer has 0 bytes; 300 anchors of 8 float32 values "
                  "need 9600");
    }
    FakeJvm jvm;
    Object* detections = detections_buffer(jvm, {240});
    detections->capacity_unknown = true;
    // Detections are still found and counted, so the result is positive and nothing is thrown,
    // although no row could be written.
    EXPECT_GT(postprocess_formatted(jvm, tensor_buffer(jvm, bytes, 0, false), arguments, 0.5f, 0.45f, detections), 0);
    EXPECT_EQ(pending_exception_text(jvm), "none");
    EXPECT_TRUE(pattern_from(detections, 0));
}

struct RefusalCase {
    const char* name;
    FormatArguments arguments;
    // Null when the argument is null.
    std::function<Object*(FakeJvm&)> tensor;
    // Both arguments are factories and not objects, because an object is made by a FakeJvm and
    // each test has its own. This one may be empty as well, for a null argument.
    std::function<Object*(FakeJvm&)> detections;
    const char* exception;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class PostprocessFormattedRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PostprocessFormattedRefusals, BeforeReadingOrWritingEitherBuffer) {
    const RefusalCase& c = GetParam();
    FakeJvm jvm;
    // An empty function becomes a null argument. The call itself is passed as a lambda, so the
    // helper can look at the same two buffers before and after it.
    fake_jni::expect_refused_untouched(
        jvm, c.tensor ? c.tensor(jvm) : nullptr, c.detections ? c.detections(jvm) : nullptr,
        [&](Object* tensor, Object* detections) {
            return postprocess_formatted(jvm, tensor, c.arguments, 0.0f, 0.45f, detections);
        },
        c.exception);
}

// 300 anchors of 10 float32 values, every byte 0x3F: a call that went on
// would accept anchors at threshold 0.
std::function<Object*(FakeJvm&)> tensor_of(ByteBufferShape shape) {
    // Captures the shape by value: the function is stored in a case and runs after this call has
    // returned, when a reference to the parameter would dangle.
    return [shape](FakeJvm& jvm) {
        Object* buffer = jvm.make_byte_buffer(shape);
        buffer->label = "tensor";
        std::fill(buffer->bytes.begin(), buffer->bytes.end(), 0x3F);
        return buffer;
    };
}

std::function<Object*(FakeJvm&)> detections_of(ByteBufferShape shape) {
    return [shape](FakeJvm& jvm) { return detections_buffer(jvm, shape); };
}

const auto kTensor = tensor_of({12000});
const auto kDetections = detections_of({10 * kRowBytes});
constexpr int kUint8 = bit(FormatOption::kUint8);
constexpr int kInt8 = bit(FormatOption::kInt8);

// Lets the table below pass plain ints such as 1 for the scale, which convert to float here. The
// order is that of the fields of FormatArguments.
FormatArguments with(int anchors, int classes, int options, float scale, int zero_point, int width, int height) {
    return {anchors, classes, options, scale, zero_point, width, height};
}

// 300 anchors of 4 + 1 + 5 = 10 floats need 12000 bytes, exactly what kTensor has, so a case that
// changes one thing starts from a call that would be accepted.
const FormatArguments kFine = with(300, 5, 0, 1.0f, 0, 640, 640);

// Arguments that break several rules show which check comes first: -1 sets all 32 bits, both
// element types among them, yet the unknown bits are named. Needed sizes are anchors * values *
// bytes per value, where the values are 4 for the box, 1 for objectness if present, and the
// classes: 3000 * 6 * 4 = 72000 without objectness, 2000 * 7 * 1 = 14000 for int8. The zero
// point's range follows the element type and is 0 alone for float32.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PostprocessFormattedRefusals,
    ::testing::Values(
        RefusalCase{"null_tensor", kFine, nullptr, kDetections, "java/lang/NullPointerException: tensor is null"},
        RefusalCase{"null_detections", kFine, kTensor, nullptr,
                    "java/lang/NullPointerException: detections is null"},
        RefusalCase{"no_anchors", with(0, 5, 0, 1, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: anchors is 0; at least 1 expected"},
        RefusalCase{"no_classes", with(300, 0, 0, 1, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: classes is 0; 1 to 2185 expected"},
        RefusalCase{"one_class_too_many", with(300, 2186, 0, 1, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: classes is 2186; 1 to 2185 expected"},
        RefusalCase{"unknown_option", with(300, 5, 256 | 1, 1, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: options are 0x101; bits 0x100 are unknown"},
        RefusalCase{"negative_options", with(300, 5, -1, 1, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: options are 0xffffffff; bits 0xffffff00 are unknown"},
        RefusalCase{"end_to_end_columns", with(300, 5, 128 | 1, 1, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: options are 0x81; end-to-end rows are neither columns "
                    "nor without objectness"},
        RefusalCase{"end_to_end_without_objectness", with(300, 5, 128 | 2, 1, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: options are 0x82; end-to-end rows are neither columns "
                    "nor without objectness"},
        RefusalCase{"two_element_types", with(300, 5, kUint8 | kInt8, 1, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: options are 0xc; uint8 and int8 both named"},
        RefusalCase{"scale_0", with(300, 5, kUint8, 0, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: scale is 0; a finite value above 0 expected"},
        RefusalCase{"scale_negative", with(300, 5, kInt8, -1, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: scale is -1; a finite value above 0 expected"},
        RefusalCase{"scale_nan", with(300, 5, kUint8, kNaN, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: scale is nan; a finite value above 0 expected"},
        RefusalCase{"scale_infinite", with(300, 5, 0, kInf, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: scale is inf; a finite value above 0 expected"},
        RefusalCase{"uint8_zero_point_256", with(300, 5, kUint8, 1, 256, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: zero point is 256; 0 to 255 expected"},
        RefusalCase{"uint8_zero_point_negative", with(300, 5, kUint8, 1, -1, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: zero point is -1; 0 to 255 expected"},
        RefusalCase{"int8_zero_point_128", with(300, 5, kInt8, 1, 128, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: zero point is 128; -128 to 127 expected"},
        RefusalCase{"int8_zero_point_minus_129", with(300, 5, kInt8, 1, -129, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: zero point is -129; -128 to 127 expected"},
        RefusalCase{"float32_zero_point", with(300, 5, 0, 1, 1, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: zero point is 1; 0 to 0 expected"},
        RefusalCase{"width_0", with(300, 5, 0, 1, 0, 0, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: input width is 0; at least 1 expected"},
        RefusalCase{"height_minus_1", with(300, 5, 0, 1, 0, 640, -1), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: input height is -1; at least 1 expected"},
        RefusalCase{"heap_tensor", kFine, tensor_of({12000, false}), kDetections,
                    "java/lang/IllegalArgumentException: tensor buffer is not direct"},
        RefusalCase{"tensor_one_byte_short", kFine, tensor_of({11999}), kDetections,
                    "java/lang/IllegalArgumentException: tensor buffer has 11999 bytes; 300 anchors of 10 float32 "
                    "values need 12000"},
        RefusalCase{"columns_without_objectness_short", with(3000, 2, 1 | 2, 1, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: tensor buffer has 12000 bytes; 3000 anchors of 6 float32 "
                    "values need 72000"},
        RefusalCase{"int8_short", with(2000, 2, kInt8, 1, 0, 640, 640), kTensor, kDetections,
                    "java/lang/IllegalArgumentException: tensor buffer has 12000 bytes; 2000 anchors of 7 int8 "
                    "values need 14000"},
        RefusalCase{"heap_detections", kFine, kTensor, detections_of({240, false}),
                    "java/lang/IllegalArgumentException: detections buffer is not direct"},
        RefusalCase{"read_only_detections", kFine, kTensor, detections_of({240, true, true}),
                    "java/lang/IllegalArgumentException: detections buffer is read-only"}),
    [](const auto& test) { return std::string(test.param.name); });

// Byte counts are checked in the width of size_t: these limits are a 32-bit
// ABI's, where 500,000 rows of 2,185 classes would wrap to about 85 MB.
TEST(CheckedBytes, RefusesWhatA32BitSizeCannotHold) {
    using lumeno::checked_product;
    // 65535 * 65537 = 2^32 - 1, the largest value that fits. The product on the next line is 2^32,
    // one more, and must give no value.
    EXPECT_EQ(checked_product<std::uint32_t>(65535, 65537), std::optional<std::uint32_t>(UINT32_MAX));
    EXPECT_EQ(checked_product<std::uint32_t>(65536, 65536), std::nullopt);
    // A zero factor gives 0 and is not an overflow; a check that divides by a factor has to treat
    // it apart.
    EXPECT_EQ(checked_product<std::uint32_t>(0, UINT32_MAX), std::optional<std::uint32_t>(0));
    EXPECT_EQ(checked_product<std::uint32_t>(UINT32_MAX, 1), std::optional<std::uint32_t>(UINT32_MAX));

    // 500000 * (5 + 2185) * 4 = 4380000000 bytes, above the 32-bit limit of 4294967295: no value
    // there, the exact product in 64 bits. One anchor of the same width takes 2190 * 4 = 8760
    // bytes and fits.
    const lumeno::OutputFormat large = lumeno::class_shift_format(500000, 2185, 640);
    EXPECT_EQ(large.bytes<std::uint32_t>(), std::nullopt);
    EXPECT_EQ(large.bytes<std::uint64_t>(), std::optional<std::uint64_t>(4380000000u));
    EXPECT_EQ((lumeno::class_shift_format(1, 2185, 640).bytes<std::uint32_t>()), std::optional<std::uint32_t>(8760));

    // Without objectness 3 classes make 4 + 3 = 7 values. In 32 bits 7 * 2^30 would wrap to 3 *
    // 2^30, still a large and plausible size, so the overflow cannot be recognized from the
    // wrapped result.
    const OutputFormat int8 = checked({1 << 30, 3, kInt8 | bit(FormatOption::kWithoutObjectness), 1, 0, 640, 640});
    EXPECT_EQ(int8.bytes<std::uint32_t>(), std::nullopt) << "2^30 anchors of 7 one-byte values";
    EXPECT_EQ(int8.bytes<std::uint64_t>(), std::optional<std::uint64_t>(7ull << 30));
    // The largest anchor count of this format that fits: 613566756 * 7 = 4294967292 is 3 below the
    // limit, and one more anchor would add 7.
    const OutputFormat fits = checked({613566756, 3, kInt8 | bit(FormatOption::kWithoutObjectness), 1, 0, 640, 640});
    EXPECT_EQ(fits.bytes<std::uint32_t>(), std::optional<std::uint32_t>(4294967292u));
}

}  // namespace
