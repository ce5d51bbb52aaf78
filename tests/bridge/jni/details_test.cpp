// The anchors, keypoints and masks postprocessFormatted writes beside the
// rows, through the fake JNIEnv: every kind of pose and segmentation output
// against the literal reference bit for bit, the crop at exact cell edges,
// and the refusals, which touch no buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "bits.h"
#include "format_tensors.h"
#include "guarded_buffers.h"
#include "literal_decoding.h"
#include "native_methods.h"

namespace {

using fake_jni::Bytes;
using fake_jni::checked;
using fake_jni::DetailObjects;
using fake_jni::detections_buffer;
using fake_jni::FakeJvm;
using fake_jni::floats_in;
using fake_jni::Object;
using fake_jni::pattern_from;
using fake_jni::pending_exception_text;
using fake_jni::postprocess_formatted;
using fake_jni::tensor_buffer;
using lumeno::FormatArguments;
using lumeno::FormatOption;
using lumeno::OutputFormat;
using lumeno::PrototypeArguments;
using lumeno::PrototypeOption;
using lumeno::kValuesPerResult;

constexpr std::size_t kRowBytes = kValuesPerResult * sizeof(float);

// Both overloads return a plain int, which is what the option fields are filled with, so the
// compiler does not notice a PrototypeOption put among FormatOptions.
constexpr int bit(FormatOption option) { return static_cast<int>(option); }
constexpr int bit(PrototypeOption option) { return static_cast<int>(option); }

// The cases fill these with brace lists, so field order counts. A format lists anchors, classes,
// options, scale, zero point, input width and height, keypoints, values per keypoint and mask
// coefficients; prototypes list count, height, width, options, scale and zero point. The
// prototypes' count has to equal the format's mask coefficients.
struct DetailCase {
    std::string name;
    FormatArguments format;
    // Count 0: no prototypes, no masks.
    PrototypeArguments prototypes;
};

void PrintTo(const DetailCase& c, std::ostream* out) { *out << c.name; }

// Poses of 17 x 3, 2 x 3 and 24 x 2 keypoints, and segmentations with
// channel-first and channel-last prototypes, square and not, in every
// element type, boxes in units of a rectangular input or in pixels.
std::vector<DetailCase> every_kind() {
    // With kWithoutObjectness the class scores follow the box directly, as in the six values of
    // the one-box crop test; without it, WholeGrid's anchor has an objectness between them.
    const int columns = bit(FormatOption::kColumns) | bit(FormatOption::kWithoutObjectness);
    const int uint8 = bit(FormatOption::kUint8), int8 = bit(FormatOption::kInt8);
    // Stored int8 values with scale 2.5 and zero point -128 stand for 2.5 x (value + 128), that is
    // 0 to 637.5, so these boxes spread over a 640 input in pixels. With uint8, scale 1/255 and
    // zero point 0 the values run from 0 to 1, fit for boxes in units of the input.
    const int pixels = bit(FormatOption::kBoxesInPixels);
    return {
        {"pose_17x3_columns_float32", {840, 1, columns, 1.0f, 0, 640, 640, 17, 3, 0}, {}},
        {"pose_17x3_rows_uint8_640x384", {840, 1, uint8, 1.0f / 255, 0, 640, 384, 17, 3, 0}, {}},
        {"pose_2x3_columns_int8_pixels", {840, 2, columns | int8 | pixels, 2.5f, -128, 640, 640, 2, 3, 0}, {}},
        {"pose_24x2_rows_float32_agnostic",
         {840, 3, bit(FormatOption::kClassAgnostic), 1.0f, 0, 320, 320, 24, 2, 0}, {}},
        {"segment_channels_first_float32", {840, 4, columns, 1.0f, 0, 640, 640, 0, 0, 32}, {32, 40, 40, 0, 1.0f, 0}},
        {"segment_channels_last_uint8_640x384",
         {840, 4, columns | uint8, 1.0f / 255, 3, 640, 384, 0, 0, 8},
         {8, 24, 40, bit(PrototypeOption::kChannelsLast) | bit(PrototypeOption::kUint8), 0.01f, 128}},
        {"segment_channels_first_int8_pixels",
         {840, 2, int8 | pixels, 2.5f, -128, 640, 640, 0, 0, 5},
         {5, 33, 31, bit(PrototypeOption::kInt8), 0.02f, 0}},
        // End-to-end rows: classes 0 and 1 are whole levels of the generated values.
        {"pose_end_to_end_float32", {840, 2, bit(FormatOption::kEndToEnd), 1.0f, 0, 640, 640, 17, 3, 0}, {}},
        {"pose_and_segment_own_area",
         {840, 3, columns | bit(FormatOption::kOwnArea), 1.0f, 0, 640, 640, 4, 3, 6},
         {6, 16, 16, bit(PrototypeOption::kChannelsLast), 1.0f, 0}},
    };
}

class Details : public ::testing::TestWithParam<DetailCase> {};

TEST_P(Details, AreTheLiteralOnesBitForBit) {
    const DetailCase& c = GetParam();
    const OutputFormat format = checked(c.format);
    const Bytes tensor_bytes = fake_jni::tensor_for(format, 0x24 + static_cast<std::uint64_t>(c.format.options));
    const bool masks = c.prototypes.count > 0;
    lumeno::Message problem;
    const std::optional<lumeno::PrototypeFormat> prototype_format =
        masks ? lumeno::prototype_format(c.prototypes, format, &problem) : std::nullopt;
    // The format is empty both when there are no masks and when the arguments are refused. This
    // tells the two apart: a refusal fails here with its text, before anything dereferences the
    // format.
    ASSERT_EQ(masks, prototype_format.has_value()) << problem.c_str();
    const Bytes prototype_bytes = masks ? fake_jni::prototypes_for(*prototype_format, 5) : Bytes{};
    const lumeno::LiteralDetails expected =
        lumeno::literal_details(tensor_bytes.data(), format, 0.5f, 0.45f, masks ? prototype_bytes.data() : nullptr,
                                masks ? *prototype_format : lumeno::PrototypeFormat{});
    const std::size_t found = expected.anchors.size();
    // Five or more also keep the unsigned subtractions below from wrapping: 5 found give room for
    // 4 rows and 2 details.
    ASSERT_GT(found, 4u) << "the tensor must give detections to compare";
    // Room for two fewer details than rows, so that the details' room counts.
    const std::size_t rows = found - 1, detailed = found - 3;
    const std::size_t cells = masks ? prototype_format->cells() : 0;
    FakeJvm jvm;
    DetailObjects details;
    // Three spare bytes are too few for one more 4-byte index, so the room must be rounded down to
    // whole details. The final 1 starts the data one byte into the storage, which leaves the ints
    // unaligned.
    details.anchors = detections_buffer(jvm, {detailed * 4 + 3, true, false, 1});
    // Seven spare bytes could hold one float but not the keypoints of one more detection, so
    // nothing may be written there. With 0 keypoints these bytes are the entire buffer.
    details.keypoints = detections_buffer(jvm, {detailed * format.keypoint_floats() * 4 + 7, true, false, 2});
    if (masks) {
        details.prototypes = tensor_buffer(jvm, prototype_bytes, 3, true);
        details.prototype_format = c.prototypes;
        details.masks = detections_buffer(jvm, {detailed * cells, true, false, 0});
    }
    Object* detections = detections_buffer(jvm, {rows * kRowBytes, true, false, 0});

    const jint count = postprocess_formatted(jvm, tensor_buffer(jvm, tensor_bytes, 1, true), c.format, 0.5f, 0.45f,
                                             detections, details);

    ASSERT_EQ(pending_exception_text(jvm), "none");
    // The return value is the number found, not the number written: with 9 found, 8 rows and 6
    // details fit and 9 comes back.
    ASSERT_EQ(static_cast<std::size_t>(count), found);
    std::vector<int> anchors(detailed);
    // Copied out rather than read in place, since an int may not be read through an unaligned
    // address.
    std::memcpy(anchors.data(), details.anchors->bytes.data() + 1, detailed * 4);
    EXPECT_EQ(anchors, std::vector<int>(expected.anchors.begin(), expected.anchors.begin() + detailed));
    EXPECT_TRUE(pattern_from(details.anchors, detailed * 4));
    const std::size_t keypoint_floats = detailed * format.keypoint_floats();
    EXPECT_TRUE(same_bits(floats_in(details.keypoints, 0, keypoint_floats),
                          std::vector<float>(expected.keypoints.begin(), expected.keypoints.begin() + keypoint_floats)));
    EXPECT_TRUE(pattern_from(details.keypoints, keypoint_floats * 4));
    if (masks) {
        const std::vector<unsigned char> written(details.masks->bytes.begin(),
                                                 details.masks->bytes.begin() + detailed * cells);
        EXPECT_EQ(written, std::vector<unsigned char>(expected.masks.begin(), expected.masks.begin() + detailed * cells));
        // Masks of nothing but zeros would also be equal, so at least one cell must lie inside a
        // box and have a sum above 0.
        EXPECT_GT(std::count(written.begin(), written.end(), 1), 0) << "some cells inside";
        EXPECT_TRUE(pattern_from(details.masks, detailed * cells));
    }
    EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Details, ::testing::ValuesIn(every_kind()),
                         [](const auto& test) { return test.param.name; });

// One box from (8, 16) to (40, 32) at 640 x 640 over a 160 x 160 grid: x1' = 2
// and y1' = 4 are inside, x2' = 10 and y2' = 8 are not. Prototype 0 is 1
// everywhere but at (5, 5), where it is 0 and so is the sum.
TEST(Details, CropCellsByIndexAtExactEdgesAndNeedASumAbove0) {
    const FormatArguments arguments{1, 1, bit(FormatOption::kBoxesInPixels) | bit(FormatOption::kWithoutObjectness),
                                    1.0f, 0, 640, 640, 0, 0, 1};
    // Centre 24, 24 with size 32 x 16 gives the corners 8, 16 and 40, 32; times 160 / 640 they are
    // 2, 4 and 10, 8 in cells. The last two values are the class score, above the 0.5 threshold,
    // and the mask coefficient, so a cell's sum is 2 x 1, or 0 at the cleared cell.
    const float anchor[] = {24.0f, 24.0f, 32.0f, 16.0f, 0.9f, 2.0f};
    Bytes tensor(sizeof anchor);
    std::memcpy(tensor.data(), anchor, sizeof anchor);
    std::vector<float> plane(160 * 160, 1.0f);
    // Row-major: row 5, column 5 lies inside the box, so only the sum can turn this cell off.
    plane[5 * 160 + 5] = 0.0f;
    Bytes prototypes(plane.size() * sizeof(float));
    std::memcpy(prototypes.data(), plane.data(), prototypes.size());
    FakeJvm jvm;
    DetailObjects details;
    details.prototypes = tensor_buffer(jvm, prototypes, 0, true);
    details.prototype_format = {1, 160, 160, 0, 1.0f, 0};
    details.masks = detections_buffer(jvm, {160 * 160});

    ASSERT_EQ(postprocess_formatted(jvm, tensor_buffer(jvm, tensor, 0, true), arguments, 0.5f, 0.45f,
                                    detections_buffer(jvm, {kRowBytes}), details),
              1);

    std::vector<unsigned char> expected(160 * 160, 0);
    // Half-open ranges: 4 rows of 8 cells, less the cleared one, leave 31 cells at 1.
    for (int row = 4; row < 8; ++row) {
        for (int column = 2; column < 10; ++column) {
            expected[static_cast<std::size_t>(row * 160 + column)] = row == 5 && column == 5 ? 0 : 1;
        }
    }
    const std::vector<unsigned char> mask(details.masks->bytes.begin(), details.masks->bytes.begin() + 160 * 160);
    for (std::size_t cell = 0; cell < mask.size(); ++cell) {
        ASSERT_EQ(mask[cell], expected[cell]) << "row " << cell / 160 << ", column " << cell % 160;
    }
}

// One anchor whose box, in pixels, covers the whole 640 x 640 input, with
// two mask coefficients; a prototype grid of one value type and channel
// order, laid out as PrototypeFormat::at says.
struct WholeGridCase {
    const char* name;
    PrototypeArguments prototypes;
    std::size_t mask_bytes;
};

void PrintTo(const WholeGridCase& c, std::ostream* out) { *out << c.name; }

class WholeGrid : public ::testing::TestWithParam<WholeGridCase> {};

// A mask as small as one byte still has its room, and a strided row read to
// the grid's last column stops there: the prototypes' allocation ends at the
// last value, so a read or a sum past the row trips the sanitizers or glibc.
TEST_P(WholeGrid, MasksTheBoxToTheGridsLastCell) {
    const WholeGridCase& c = GetParam();
    const FormatArguments arguments{1, 1, bit(FormatOption::kBoxesInPixels), 1.0f, 0, 640, 640, 0, 0, 2};
    // A box of size 640 around 320, 320 reaches from 0 to 640, so cropping removes no cell.
    // Objectness 0.9 times class score 0.8 is 0.72, above the 0.5 threshold. The coefficients
    // differ in sign, so the second prototype is subtracted at half weight in each sum.
    const float anchor[] = {320.0f, 320.0f, 640.0f, 640.0f, 0.9f, 0.8f, 1.0f, -0.5f};
    Bytes tensor(sizeof anchor);
    std::memcpy(tensor.data(), anchor, sizeof anchor);
    lumeno::Message problem;
    const std::optional<lumeno::PrototypeFormat> shape =
        lumeno::prototype_format(c.prototypes, checked(arguments), &problem);
    ASSERT_TRUE(shape) << problem.c_str();
    const Bytes prototypes = fake_jni::prototypes_for(*shape, 11);
    FakeJvm jvm;
    DetailObjects details;
    details.prototypes = tensor_buffer(jvm, prototypes, 0, true);
    details.prototype_format = c.prototypes;
    details.masks = detections_buffer(jvm, {c.mask_bytes});

    ASSERT_EQ(postprocess_formatted(jvm, tensor_buffer(jvm, tensor, 0, true), arguments, 0.5f, 0.45f,
                                    detections_buffer(jvm, {kRowBytes}), details),
              1);

    const lumeno::LiteralDetails expected =
        lumeno::literal_details(tensor.data(), checked(arguments), 0.5f, 0.45f, prototypes.data(), *shape);
    // One mask's worth of cells: the reference must have found exactly the one detection, or the
    // comparison below would cover the wrong bytes.
    ASSERT_EQ(expected.masks.size(), shape->cells());
    const std::vector<unsigned char> mask(details.masks->bytes.begin(),
                                          details.masks->bytes.begin() + static_cast<std::ptrdiff_t>(shape->cells()));
    EXPECT_EQ(mask, expected.masks);
    EXPECT_TRUE(pattern_from(details.masks, shape->cells()));
}

const int kChannelsLast = bit(PrototypeOption::kChannelsLast);

// Widths 6 and 7 are not multiples of 4, so code that handles several cells at once has to finish
// each row with a remainder. Channels last, the 5 x 6 float32 grid has 60 values, two per cell;
// the last cell's are at 58 and 59, and a wider read from there would leave the allocation.
INSTANTIATE_TEST_SUITE_P(
    Prototypes, WholeGrid,
    ::testing::Values(WholeGridCase{"one_cell_in_one_byte", {2, 1, 1, 0, 1.0f, 0}, 1},
                      WholeGridCase{"float32_channels_last_6_wide", {2, 5, 6, kChannelsLast, 1.0f, 0}, 30},
                      WholeGridCase{"int8_channels_first_6_wide", {2, 6, 6, bit(PrototypeOption::kInt8), 0.02f, 3},
                                    36},
                      WholeGridCase{"uint8_channels_last_7_wide",
                                    {2, 3, 7, kChannelsLast | bit(PrototypeOption::kUint8), 0.01f, 128}, 21}),
    [](const auto& test) { return std::string(test.param.name); });

struct RefusalCase {
    const char* name;
    FormatArguments format;
    // Fills the detail objects for one test. It is a function because the buffers are made by a
    // FakeJvm, which does not exist until the test body runs.
    std::function<void(FakeJvm&, DetailObjects&)> details;
    const char* exception;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class DetailRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Every buffer is left as it was: the tensor, the detections and each detail buffer.
TEST_P(DetailRefusals, BeforeReadingOrWritingAnyBuffer) {
    const RefusalCase& c = GetParam();
    FakeJvm jvm;
    DetailObjects details;
    c.details(jvm, details);
    // The order gives the index in the failure text: 0 prototypes, 1 anchors, 2 keypoints, 3
    // masks. A null entry is a buffer the case does not give, and it stays in the list so that the
    // indexes keep their meaning.
    std::vector<Object*> buffers{details.prototypes, details.anchors, details.keypoints, details.masks};
    std::vector<fake_jni::Vector<unsigned char>> before;
    for (Object* buffer : buffers) {
        before.push_back(buffer == nullptr ? fake_jni::Vector<unsigned char>{} : buffer->bytes);
    }
    const auto given = static_cast<int>(std::count_if(buffers.begin(), buffers.end(), [](Object* b) { return b; }));
    // Large enough for each format here, so its size cannot cause the refusal: the largest, 17
    // keypoints of 4 values, takes 100 x (5 + 2 + 68) x 4 = 30000 bytes. Bytes of 0x7F make large
    // positive floats, which with a threshold of 0 would give detections if the rows were decoded.
    Object* tensor = tensor_buffer(jvm, Bytes(100000, 0x7F), 0, true);
    fake_jni::expect_refused_untouched(
        jvm, tensor, detections_buffer(jvm, {10 * kRowBytes}),
        [&](Object* t, Object* d) { return postprocess_formatted(jvm, t, c.format, 0.0f, 0.45f, d, details); },
        c.exception, given);
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        if (buffers[i] != nullptr) {
            EXPECT_EQ(buffers[i]->bytes, before[i]) << "detail buffer " << i;
        }
    }
}

// Both formats are acceptable in themselves, so in the cases that use them the refusal comes from
// the prototypes or a detail buffer.
const FormatArguments kSegment{100, 2, 0, 1.0f, 0, 640, 640, 0, 0, 4};
const FormatArguments kPose{100, 2, 0, 1.0f, 0, 640, 640, 17, 3, 0};

// Makes the details step of a case. Capacity 0 stands for a null buffer, not for an empty one.
std::function<void(FakeJvm&, DetailObjects&)> with(PrototypeArguments format, fake_jni::ByteBufferShape prototypes,
                                                   fake_jni::ByteBufferShape masks) {
    return [=](FakeJvm& jvm, DetailObjects& details) {
        details.prototype_format = format;
        details.prototypes = prototypes.capacity == 0 ? nullptr : jvm.make_byte_buffer(prototypes);
        details.masks = masks.capacity == 0 ? nullptr : detections_buffer(jvm, masks);
    };
}

// 4 x 8 x 8 float32 values take 1024 bytes, and ten masks of 64 cells take 640, the sizes the
// cases below start from; 1023 is one byte short.
const PrototypeArguments kFour{4, 8, 8, 0, 1.0f, 0};

// Each case departs from an acceptable call in one point, so the expected text does not depend on
// the order of the checks. The options are plain numbers here: 0x2 belongs to no option, and 4
// selects an element type whose zero point runs from 0 to 255, which makes 256 the first value
// refused.
INSTANTIATE_TEST_SUITE_P(
    Arguments, DetailRefusals,
    ::testing::Values(
        RefusalCase{"masks_without_prototypes", kSegment, with(kFour, {0}, {640}),
                    "java/lang/NullPointerException: prototypes is null"},
        RefusalCase{"prototypes_without_masks", kSegment, with(kFour, {1024}, {0}),
                    "java/lang/NullPointerException: masks is null"},
        RefusalCase{"prototypes_not_the_coefficients", kSegment, with({3, 8, 8, 0, 1.0f, 0}, {1024}, {640}),
                    "java/lang/IllegalArgumentException: the format has 4 mask coefficients; the prototypes are 3"},
        RefusalCase{"prototype_width_0", kSegment, with({4, 8, 0, 0, 1.0f, 0}, {1024}, {640}),
                    "java/lang/IllegalArgumentException: prototype width is 0; at least 1 expected"},
        RefusalCase{"prototype_options_unknown", kSegment, with({4, 8, 8, 2, 1.0f, 0}, {1024}, {640}),
                    "java/lang/IllegalArgumentException: options are 0x2; bits 0x2 are unknown"},
        RefusalCase{"prototype_zero_point", kSegment, with({4, 8, 8, 4, 1.0f, 256}, {1024}, {640}),
                    "java/lang/IllegalArgumentException: zero point is 256; 0 to 255 expected"},
        RefusalCase{"prototypes_heap", kSegment, with(kFour, {1024, false}, {640}),
                    "java/lang/IllegalArgumentException: prototypes buffer is not direct"},
        RefusalCase{"prototypes_short", kSegment, with(kFour, {1023}, {640}),
                    "java/lang/IllegalArgumentException: prototypes buffer has 1023 bytes; 4 prototypes of 8 x 8 "
                    "float32 values need 1024"},
        RefusalCase{"masks_read_only", kSegment, with(kFour, {1024}, {640, true, true}),
                    "java/lang/IllegalArgumentException: masks buffer is read-only"},
        RefusalCase{"anchors_heap", kPose,
                    [](FakeJvm& jvm, DetailObjects& details) { details.anchors = jvm.make_byte_buffer({40, false}); },
                    "java/lang/IllegalArgumentException: anchor indices buffer is not direct"},
        RefusalCase{"keypoints_read_only", kPose,
                    [](FakeJvm& jvm, DetailObjects& details) {
                        // Ten detections of 17 x 3 floats are 10 x 204 = 2040 bytes, so the size
                        // fits and only the read-only flag can cause the refusal.
                        details.keypoints = jvm.make_byte_buffer({2040, true, true});
                    },
                    "java/lang/IllegalArgumentException: keypoints buffer is read-only"},
        RefusalCase{"keypoint_values_4", {100, 2, 0, 1.0f, 0, 640, 640, 17, 4, 0},
                    [](FakeJvm&, DetailObjects&) {},
                    "java/lang/IllegalArgumentException: keypoint values is 4; 2 or 3 expected"},
        RefusalCase{"keypoint_values_without_keypoints", {100, 2, 0, 1.0f, 0, 640, 640, 0, 3, 0},
                    [](FakeJvm&, DetailObjects&) {},
                    "java/lang/IllegalArgumentException: keypoints is 0 with 3 values each; 0, or at least 1 of 2 "
                    "or 3 values, expected"},
        RefusalCase{"negative_mask_coefficients", {100, 2, 0, 1.0f, 0, 640, 640, 0, 0, -1},
                    [](FakeJvm&, DetailObjects&) {},
                    "java/lang/IllegalArgumentException: mask coefficients is -1; 0 or more expected"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
