// The one-pass preparation against facts measured on the peers: OpenCV's
// 8-bit bilinear resize, libyuv's BT.601 conversion, TFLite's quantization,
// and the direction of each rotation.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bits.h"
#include "preparation.h"
#include "strip.h"
#include "yuv_to_rgb.h"

namespace lumeno {
namespace {

// At scale 1/255 and zero point 0 a byte is stored as itself, so the tests can compare the tensor
// with plain pixel values.
constexpr InputTensor kBytesNhwc{ElementType::kUint8, TensorLayout::kNhwc, ChannelOrder::kRgb, 114, 1.0f / 255.0f, 0};

// The fitting of a whole frame resized to `resized`, at (pad_left, pad_top) of `input`.
Fitting fitting(int width, int height, int rotation, int resized_width, int resized_height, int input_width,
                int input_height, int pad_left = 0, int pad_top = 0) {
    // A quarter turn exchanges the upright width and height, while the frame's own size stays as
    // delivered: 3 x 2 turned by 90 is 2 x 3 upright.
    const bool turned = rotation == 90 || rotation == 270;
    return Fitting{width,         height,         frame_walk(rotation, 0, 0, width, height),
                   turned ? height : width,       turned ? width : height,
                   input_width,   input_height,   resized_width, resized_height, pad_left, pad_top};
}

// Grey frames: every channel of a pixel holds the same byte.
std::vector<std::uint8_t> grey_rgba(const std::vector<int>& bytes) {
    std::vector<std::uint8_t> rgba;
    for (const int byte : bytes) {
        // Alpha is no part of the tensor; it is here to make up the four bytes that RgbaFrame's
        // stride counts for a pixel.
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(byte), static_cast<std::uint8_t>(byte),
                                 static_cast<std::uint8_t>(byte), 255});
    }
    return rgba;
}

// The first channel of each pixel of a uint8 NHWC tensor.
std::vector<int> prepared_grey(const Fitting& f, const InputTensor& tensor, const std::vector<std::uint8_t>& rgba) {
    // The frame must have no spare bytes between rows, since the stride passed below is 4 x
    // frame_width. The result covers the whole input, margins included.
    std::vector<unsigned char> plan_memory(plan_bytes(f.resized_width, f.resized_height));
    const Plan plan = write_plan(f, tensor, plan_memory.data());
    std::vector<unsigned char> out(tensor_bytes(*plan.header));
    prepare(plan, RgbaFrame{rgba.data(), 4 * f.frame_width}, out.data());
    std::vector<int> grey;
    // Stepping by kChannels lands on one channel only because NHWC keeps a pixel's channels
    // together; an NCHW tensor would give bytes from within the planes instead.
    for (std::size_t i = 0; i < out.size(); i += kChannels) {
        grey.push_back(out[i]);
    }
    return grey;
}

struct ResizeCase {
    const char* name;
    int width, height, resized_width, resized_height;
    // Both lists run row by row: width x height values here, resized_width x resized_height in
    // expected.
    std::vector<int> source;
    std::vector<int> expected;  // cv2.resize(source, (resized_width, resized_height), INTER_LINEAR)
};

// Measured on Debian's python3-opencv 4.6.
const ResizeCase kResizeCases[] = {
    // One source row: the rows beside the edge keep weights 1792 and 256 of
    // the same row, and each product is shifted on its own, so they come out
    // 1 above the edge rows.
    {"row_to_rows", 7, 1, 5, 4, {255, 228, 34, 121, 243, 189, 6},
     {249, 111, 121, 221, 42, 249, 111, 121, 221, 43, 249, 111, 121, 221, 43, 249, 111, 121, 221, 42}},
    {"enlarged", 2, 3, 5, 7, {10, 200, 90, 30, 250, 0},
     {10, 29, 105, 181, 200, 21, 37, 98, 160, 176, 56, 60, 79, 98, 103, 90, 84, 60, 36, 30,
      158, 144, 88, 31, 17, 227, 205, 116, 26, 4, 250, 225, 125, 25, 0}},
    // Shrunk by 8/3: only the 2 x 2 nearest source pixels count.
    {"shrunk", 8, 8, 3, 3,
     {0,   3,   6,   9,   12,  15,  18,  21,  24,  27,  30,  33,  36,  39,  42,  45,  48,  51,  54,  57,  60,  63,
      66,  69,  72,  75,  78,  81,  84,  87,  90,  93,  96,  99,  102, 105, 108, 111, 114, 117, 120, 123, 126, 129,
      132, 135, 138, 141, 144, 147, 150, 153, 156, 159, 162, 165, 168, 171, 174, 177, 180, 183, 186, 189},
     {22, 30, 38, 87, 95, 102, 150, 158, 166}},
};

class Resize : public testing::TestWithParam<ResizeCase> {};

TEST_P(Resize, RoundsAsOpenCv) {
    const ResizeCase& c = GetParam();
    // The input is exactly the resized size, so there are no margins and every value compared is a
    // resized pixel.
    const Fitting f =
        fitting(c.width, c.height, 0, c.resized_width, c.resized_height, c.resized_width, c.resized_height);
    EXPECT_EQ(prepared_grey(f, kBytesNhwc, grey_rgba(c.source)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Measured, Resize, testing::ValuesIn(kResizeCases),
                         [](const testing::TestParamInfo<ResizeCase>& named) { return named.param.name; });

// Destination 0 of 9 over 4 source pixels falls at 0.5 x 4 / 9 - 0.5 = -0.28, before the first
// pixel. Across, the tap becomes pixel 0 with no second weight. Down, both rows are held to row 0
// but the fractional weights stay, which is what lets an edge row differ by 1 from a plain copy.
TEST(Resize, WeightsAcrossSnapToTheEdgeWeightsDownDoNot) {
    Tap across[9];
    Tap down[9];
    resize_taps(Axis::kAcross, 4, 9, across);
    resize_taps(Axis::kDown, 4, 9, down);
    EXPECT_EQ(across[0].first, 0);
    EXPECT_EQ(across[0].second_weight, 0);
    EXPECT_EQ(down[0].first, 0);
    EXPECT_EQ(down[0].second, 0);
    EXPECT_EQ(down[0].second_weight, 1479);  // 2048 x (0.5 x 4 / 9 - 0.5 + 1)
    // Destination 8 falls at 8.5 x 4 / 9 - 0.5 = 3.28. Pixel 3 is the last, so the second row down
    // is held to 3 instead of running on to 4.
    EXPECT_EQ(across[8].first, 3);
    EXPECT_EQ(down[8].second, 3);
    for (const Tap& tap : down) {
        // The pair must add up to the full weight even where both rows are the same one: 569 +
        // 1479 = 2048 for the first tap.
        EXPECT_EQ(tap.first_weight + tap.second_weight, kWeightOne);
    }
}

// Upright pixels of a 3 x 2 frame {1 2 3 / 4 5 6} after each clockwise turn.
struct TurnCase {
    int rotation;
    // Row by row in the upright size, so the lists for 90 and 270 read as three rows of two.
    std::vector<int> upright;
};

class Turn : public testing::TestWithParam<TurnCase> {};

TEST_P(Turn, IsClockwise) {
    const TurnCase& c = GetParam();
    const bool turned = c.rotation % 180 != 0;
    // The resized size equals the upright size, so no pixel is blended and the result shows the
    // order of the walk alone.
    const Fitting f = fitting(3, 2, c.rotation, turned ? 2 : 3, turned ? 3 : 2, turned ? 2 : 3, turned ? 3 : 2);
    EXPECT_EQ(prepared_grey(f, kBytesNhwc, grey_rgba({1, 2, 3, 4, 5, 6})), c.upright);
}

// At 90 the left column read upwards, 4 1, becomes the top row; at 270 the right column read
// downwards, 3 6, does.
INSTANTIATE_TEST_SUITE_P(Rotations, Turn,
                         testing::Values(TurnCase{0, {1, 2, 3, 4, 5, 6}}, TurnCase{90, {4, 1, 5, 2, 6, 3}},
                                         TurnCase{180, {6, 5, 4, 3, 2, 1}}, TurnCase{270, {3, 6, 2, 5, 1, 4}}),
                         [](const testing::TestParamInfo<TurnCase>& named) {
                             return "degrees_" + std::to_string(named.param.rotation);
                         });

TEST(Preparation, CropsInTheFrameAsDeliveredThenTurns) {
    // The 2 x 2 crop at (1, 0) of {1 2 3 / 4 5 6} is {2 3 / 5 6}; turned 90, {5 2 / 6 3}.
    Fitting f = fitting(3, 2, 90, 2, 2, 2, 2);
    // fitting() walks the whole frame, so the walk and the upright size are both replaced to
    // describe the crop. The frame width stays 3, because prepared_grey takes the stride from it.
    f.walk = frame_walk(90, 1, 0, 2, 2);
    f.upright_width = 2;
    f.upright_height = 2;
    EXPECT_EQ(prepared_grey(f, kBytesNhwc, grey_rgba({1, 2, 3, 4, 5, 6})), (std::vector<int>{5, 2, 6, 3}));
}

TEST(Preparation, PadsTheMarginsAndPlacesTheFrameAtThePad) {
    // The 2 x 1 frame sits at (1, 2) of a 4 x 3 input: two rows of padding come first, then one
    // padded pixel, 50, 60 and one more padded pixel on the right.
    const Fitting f = fitting(2, 1, 0, 2, 1, 4, 3, 1, 2);
    const InputTensor padded{ElementType::kUint8, TensorLayout::kNhwc, ChannelOrder::kRgb, 7, 1.0f / 255.0f, 0};
    EXPECT_EQ(prepared_grey(f, padded, grey_rgba({50, 60})),
              (std::vector<int>{7, 7, 7, 7, 7, 7, 7, 7, 7, 50, 60, 7}));
}

TEST(Preparation, LaysOutChannelsAsAsked) {
    // One pixel R 10, G 20, B 30 into a 2 x 1 input padded with 0.
    const std::vector<std::uint8_t> rgba{10, 20, 30, 255};
    // A left pad of 1 puts the pixel second. In NHWC the three padding bytes therefore come first;
    // in NCHW each channel's plane of two holds one padding byte and then its value.
    const Fitting f = fitting(1, 1, 0, 1, 1, 2, 1, 1, 0);
    struct Case {
        TensorLayout layout;
        ChannelOrder channels;
        std::vector<int> expected;
    };
    for (const Case& c : {Case{TensorLayout::kNhwc, ChannelOrder::kRgb, {0, 0, 0, 10, 20, 30}},
                          Case{TensorLayout::kNhwc, ChannelOrder::kBgr, {0, 0, 0, 30, 20, 10}},
                          Case{TensorLayout::kNchw, ChannelOrder::kRgb, {0, 10, 0, 20, 0, 30}},
                          Case{TensorLayout::kNchw, ChannelOrder::kBgr, {0, 30, 0, 20, 0, 10}}}) {
        const InputTensor tensor{ElementType::kUint8, c.layout, c.channels, 0, 1.0f / 255.0f, 0};
        std::vector<unsigned char> plan_memory(plan_bytes(1, 1));
        const Plan plan = write_plan(f, tensor, plan_memory.data());
        // Two pixels of three one-byte channels. The channels differ here, so the whole tensor is
        // compared instead of going through prepared_grey.
        std::vector<unsigned char> out(6);
        prepare(plan, RgbaFrame{rgba.data(), 4}, out.data());
        EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.expected);
    }
}

TEST(ValueTable, FloatsAreTheByteOver255InSinglePrecision) {
    const ValueTable table = value_table({ElementType::kFloat32, TensorLayout::kNchw, ChannelOrder::kRgb, 114, 1, 0});
    for (int byte = 0; byte < 256; ++byte) {
        // Bits are compared because multiplying by a rounded 1/255 instead of dividing can miss in
        // the last place.
        ASSERT_EQ(bits_of(table.floats[byte]), bits_of(static_cast<float>(byte) / 255.0f)) << byte;
    }
    // A fixed pattern for 114 / 255, so that the check does not rest only on a division done by
    // the test itself.
    EXPECT_EQ(bits_of(table.floats[114]), 0x3ee4e4e5u);
}

TEST(ValueTable, TheFamiliesQuantizedInputsAreTheByteAndTheByteMinus128) {
    const ValueTable uint8 =
        value_table({ElementType::kUint8, TensorLayout::kNhwc, ChannelOrder::kRgb, 114, 1.0f / 255.0f, 0});
    const ValueTable int8 =
        value_table({ElementType::kInt8, TensorLayout::kNhwc, ChannelOrder::kRgb, 114, 1.0f / 255.0f, -128});
    for (int byte = 0; byte < 256; ++byte) {
        ASSERT_EQ(uint8.bytes[byte], byte);
        // The table holds raw bytes, so signed values are read back through a cast: byte 0 is
        // stored as 0x80 and reads as -128.
        ASSERT_EQ(static_cast<std::int8_t>(int8.bytes[byte]), byte - 128);
    }
}

TEST(ValueTable, RoundsHalvesAwayFromZeroAndSaturates) {
    // byte / 255 / (2 / 255) is exactly byte / 2: odd bytes are halves.
    const ValueTable halves =
        value_table({ElementType::kUint8, TensorLayout::kNhwc, ChannelOrder::kRgb, 0, 2.0f / 255.0f, 0});
    // Bytes 1, 3 and 5 stand for 0.5, 1.5 and 2.5. Rounding halves to even would give 0, 2 and 2,
    // so the first and last tell the two rules apart.
    EXPECT_EQ(halves.bytes[1], 1);
    EXPECT_EQ(halves.bytes[3], 2);
    EXPECT_EQ(halves.bytes[5], 3);
    const ValueTable doubled =
        value_table({ElementType::kInt8, TensorLayout::kNhwc, ChannelOrder::kRgb, 0, 0.5f / 255.0f, 10});
    // Each value is 2 x byte + 10: byte 58 gives 126 and still fits, while byte 59 gives 128 and
    // is held to 127.
    EXPECT_EQ(static_cast<std::int8_t>(doubled.bytes[0]), 10);
    EXPECT_EQ(static_cast<std::int8_t>(doubled.bytes[58]), 126);
    EXPECT_EQ(static_cast<std::int8_t>(doubled.bytes[59]), 127);
    EXPECT_EQ(static_cast<std::int8_t>(doubled.bytes[255]), 127);
    const ValueTable below =
        value_table({ElementType::kInt8, TensorLayout::kNhwc, ChannelOrder::kRgb, 0, 0.5f / 255.0f, -128});
    EXPECT_EQ(static_cast<std::int8_t>(below.bytes[0]), -128);
    // 2 x 200 - 128 = 272 is held to 127, so the limit applies after the zero point is added.
    EXPECT_EQ(static_cast<std::int8_t>(below.bytes[200]), 127);
}

// Luma 16 is black and 235 white. The triples of all 0 and all 255 lie outside that range and show
// the channels being held to 0 and 255.
TEST(YuvToRgb, MatchesLibyuvsBt601LimitedRange) {
    struct Case {
        int y, u, v;
        Rgb rgb;
    };
    // Measured with Debian's libyuv Android420ToABGR.
    for (const Case& c : {Case{16, 128, 128, {0, 0, 0}}, Case{235, 128, 128, {255, 255, 255}},
                          Case{0, 0, 0, {0, 135, 0}}, Case{255, 255, 255, {255, 125, 255}},
                          Case{81, 90, 240, {254, 0, 0}}, Case{145, 54, 34, {0, 255, 2}},
                          Case{41, 240, 110, {0, 0, 253}}, Case{128, 128, 128, {130, 130, 130}}}) {
        const Rgb rgb = yuv_to_rgb(c.y, c.u, c.v);
        EXPECT_EQ(rgb.r, c.rgb.r) << c.y << " " << c.u << " " << c.v;
        EXPECT_EQ(rgb.g, c.rgb.g) << c.y << " " << c.u << " " << c.v;
        EXPECT_EQ(rgb.b, c.rgb.b) << c.y << " " << c.u << " " << c.v;
    }
}

TEST(YuvToRgb, RowsGiveEveryTripleItsOwnValue) {
    // Every (y, u, v): the vectorised rows against the one-pixel form, in
    // whole rows and in a row of 13, whose last 5 take the plain path.
    std::uint8_t yuv[kChannels][kStrip];
    std::int16_t rgb[kChannels][kStrip];
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < 256; ++v) {
            for (const int first : {0, kStrip, 250}) {
                // The start 250 doubles as the mark of the short row.
                const int count = first == 250 ? 13 : kStrip;
                for (int c = 0; c < count; ++c) {
                    // The cast wraps past 255: the short row holds 250 to 255 and then 0 to 6, so
                    // its last five pixels have luma 2 to 6.
                    yuv[0][c] = static_cast<std::uint8_t>(first + c);
                    yuv[1][c] = static_cast<std::uint8_t>(u);
                    yuv[2][c] = static_cast<std::uint8_t>(v);
                }
                yuv_to_rgb_row(yuv, count, rgb);
                for (int c = 0; c < count; ++c) {
                    const Rgb expected = yuv_to_rgb(yuv[0][c], u, v);
                    // int{} makes the message print the luma as a number; a uint8_t would be
                    // streamed as a character.
                    ASSERT_EQ(rgb[0][c], expected.r) << int{yuv[0][c]} << " " << u << " " << v;
                    ASSERT_EQ(rgb[1][c], expected.g) << int{yuv[0][c]} << " " << u << " " << v;
                    ASSERT_EQ(rgb[2][c], expected.b) << int{yuv[0][c]} << " " << u << " " << v;
                }
            }
        }
    }
}

}  // namespace
}  // namespace lumeno
