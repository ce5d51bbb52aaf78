// The one-pass preparation held to the plain one bit for bit, on random
// frames, strides, crops, rotations, fits and tensor settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "literal_preparation.h"
#include "preparation.h"
#include "preparation_case.h"

namespace lumeno {
namespace {

// Both bounds are inclusive. The distribution is built for one draw, so the generator is the only
// state carried between calls.
int uniform(std::mt19937& random, int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(random);
}

// The case comes from the same generator that later fills the frame, so an extra draw in here
// would change the later trials too.
PreparationCase random_case(std::mt19937& random, int largest) {
    return preparation_case([&](int lowest, int highest) { return uniform(random, lowest, highest); }, largest);
}

template <typename Frame>
std::vector<std::uint8_t> prepared(const PreparationCase& c, const Frame& frame) {
    // One byte more than the plan needs, so that starting at offset 1 still leaves plan_bytes for
    // it.
    std::vector<unsigned char> plan_memory(plan_bytes(c.geometry.resized_width, c.geometry.resized_height) + 1);
    // An odd address: the plan aligns itself.
    const Plan plan = write_plan(fitting_of(c.geometry), c.tensor, plan_memory.data() + 1);
    // The filler makes a byte that prepare leaves unwritten show up as 0xa5 rather than as a
    // plausible zero.
    std::vector<std::uint8_t> tensor(tensor_bytes(*plan.header) + 1, 0xa5);
    prepare(plan, frame, tensor.data() + 1);  // and the tensor need not be aligned
    // Drops the offset byte, so that the result has exactly tensor_bytes bytes and compares with
    // the literal form as a whole vector.
    return std::vector<std::uint8_t>(tensor.begin() + 1, tensor.end());
}

std::vector<std::uint8_t> random_bytes(std::mt19937& random, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<std::uint8_t>(random()); });
    return bytes;
}

TEST(PreparationDifferential, RgbaEqualsTheLiteralForm) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 400; ++trial) {
        // Small frames for the edge cases, larger ones for several strips and every tail.
        const PreparationCase c = random_case(random, trial < 100 ? 4 : (trial < 370 ? 40 : 300));
        // Up to three spare pixels and three spare bytes follow each row, so rows may start off a
        // four-byte boundary: a frame 5 wide gets a stride of 20 to 35.
        const int stride = 4 * c.geometry.frame_width + uniform(random, 0, 3) * 4 + uniform(random, 0, 3);
        const int height = c.geometry.frame_height;
        const std::vector<std::uint8_t> rgba = random_bytes(random, static_cast<std::size_t>(stride) * height);
        const RgbImage frame = literal_rgb_of_rgba(rgba.data(), c.geometry.frame_width, height, stride);
        ASSERT_EQ(prepared(c, RgbaFrame{rgba.data(), stride}), literal_input(frame, c.geometry, c.tensor))
            << "trial " << trial;
    }
}

TEST(PreparationDifferential, YuvEqualsTheLiteralForm) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 400; ++trial) {
        const PreparationCase c = random_case(random, trial < 100 ? 5 : (trial < 370 ? 41 : 301));
        const int width = c.geometry.frame_width;
        const int height = c.geometry.frame_height;
        // Rounded up, so that the last column of an odd width has a chroma sample of its own: 5
        // luma columns need 3.
        const int chroma_width = (width + 1) / 2;
        const int chroma_height = (height + 1) / 2;
        const int y_stride = width + uniform(random, 0, 5);
        const int pixel_stride = uniform(random, 1, 2);
        // The last sample of a row takes one byte whatever the pixel stride: 3 samples 2 apart
        // span 5 bytes, not 6.
        const int uv_stride = (chroma_width - 1) * pixel_stride + 1 + uniform(random, 0, 5);
        const std::vector<std::uint8_t> y = random_bytes(random, static_cast<std::size_t>(y_stride) * height);
        // Interleaved chroma as NV21 and NV12 hold it, U and V one byte apart, or two planes.
        const std::vector<std::uint8_t> chroma =
            random_bytes(random, 2 * (static_cast<std::size_t>(uv_stride) * chroma_height + 1));
        const bool interleaved = pixel_stride == 2 && uniform(random, 0, 1) == 0;
        // Either of U and V may come first. The one at offset 1 reads at most one byte past
        // uv_stride * chroma_height, which the extra byte in each half of chroma covers.
        const std::uint8_t* u = chroma.data() + (interleaved ? uniform(random, 0, 1) : 0);
        const std::uint8_t* v = interleaved ? (u == chroma.data() ? u + 1 : chroma.data())
                                            : chroma.data() + chroma.size() / 2;
        const RgbImage frame = literal_rgb_of_yuv(y.data(), y_stride, u, v, uv_stride, pixel_stride, width, height);
        ASSERT_EQ(prepared(c, YuvFrame{y.data(), y_stride, u, v, uv_stride, pixel_stride}),
                  literal_input(frame, c.geometry, c.tensor))
            << "trial " << trial;
    }
}

}  // namespace
}  // namespace lumeno
