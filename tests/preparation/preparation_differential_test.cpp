// The one-pass preparation held to the plain one bit for bit, on random
// frames, strides, crops, rotations, fits and tensor settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "literal_preparation.h"
#include "preparation.h"

namespace lumeno {
namespace {

struct Case {
    FrameGeometry geometry;
    InputTensor tensor;
};

int uniform(std::mt19937& random, int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(random);
}

// Any valid placement: the references need not fit as the families do.
Case random_case(std::mt19937& random, int largest) {
    FrameGeometry g{};
    g.frame_width = uniform(random, 1, largest);
    g.frame_height = uniform(random, 1, largest);
    g.rotation_degrees = 90 * uniform(random, 0, 3);
    const bool crop = uniform(random, 0, 2) == 0;
    g.crop_width = crop ? uniform(random, 1, g.frame_width) : g.frame_width;
    g.crop_height = crop ? uniform(random, 1, g.frame_height) : g.frame_height;
    g.crop_left = uniform(random, 0, g.frame_width - g.crop_width);
    g.crop_top = uniform(random, 0, g.frame_height - g.crop_height);
    g.fit = uniform(random, 0, 1) == 0 ? Fit::kLetterbox : Fit::kStretch;
    // Sometimes the upright crop's own size: nothing resized.
    const bool same = uniform(random, 0, 5) == 0;
    g.resized_width = same ? g.upright_width() : uniform(random, 1, largest);
    g.resized_height = same ? g.upright_height() : uniform(random, 1, largest);
    g.input_width = g.resized_width + uniform(random, 0, 6);
    g.input_height = g.resized_height + uniform(random, 0, 6);
    g.pad_left = uniform(random, 0, g.input_width - g.resized_width);
    g.pad_top = uniform(random, 0, g.input_height - g.resized_height);
    const auto element = static_cast<ElementType>(uniform(random, 0, 2));
    const InputTensor tensor{element,
                             static_cast<TensorLayout>(uniform(random, 0, 1)),
                             static_cast<ChannelOrder>(uniform(random, 0, 1)),
                             uniform(random, 0, 255),
                             std::uniform_real_distribution<float>(0.001f, 0.02f)(random),
                             element == ElementType::kInt8 ? uniform(random, -128, 127) : uniform(random, 0, 255)};
    return Case{g, tensor};
}

Fitting fitting_of(const FrameGeometry& g) {
    return Fitting{g.frame_width,      g.frame_height,
                   frame_walk(g.rotation_degrees, g.crop_left, g.crop_top, g.crop_width, g.crop_height),
                   g.upright_width(),  g.upright_height(),
                   g.input_width,      g.input_height,
                   g.resized_width,    g.resized_height,
                   g.pad_left,         g.pad_top};
}

template <typename Frame>
std::vector<std::uint8_t> prepared(const Case& c, const Frame& frame) {
    std::vector<unsigned char> plan_memory(plan_bytes(c.geometry.resized_width, c.geometry.resized_height) + 1);
    // An odd address: the plan aligns itself.
    const Plan plan = write_plan(fitting_of(c.geometry), c.tensor, plan_memory.data() + 1);
    std::vector<std::uint8_t> tensor(tensor_bytes(*plan.header) + 1, 0xa5);
    prepare(plan, frame, tensor.data() + 1);  // and the tensor need not be aligned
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
        const Case c = random_case(random, trial < 100 ? 4 : (trial < 370 ? 40 : 300));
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
        const Case c = random_case(random, trial < 100 ? 5 : (trial < 370 ? 41 : 301));
        const int width = c.geometry.frame_width;
        const int height = c.geometry.frame_height;
        const int chroma_width = (width + 1) / 2;
        const int chroma_height = (height + 1) / 2;
        const int y_stride = width + uniform(random, 0, 5);
        const int pixel_stride = uniform(random, 1, 2);
        const int uv_stride = (chroma_width - 1) * pixel_stride + 1 + uniform(random, 0, 5);
        const std::vector<std::uint8_t> y = random_bytes(random, static_cast<std::size_t>(y_stride) * height);
        // Interleaved chroma as NV21 and NV12 hold it, U and V one byte apart, or two planes.
        const std::vector<std::uint8_t> chroma =
            random_bytes(random, 2 * (static_cast<std::size_t>(uv_stride) * chroma_height + 1));
        const bool interleaved = pixel_stride == 2 && uniform(random, 0, 1) == 0;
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
