// The one-pass input preparation against the literal one: geometry, tensor
// settings, strides and the frame's bytes all from the input; any byte of
// difference is a crash.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_reader.h"
#include "literal_preparation.h"
#include "preparation.h"
#include "preparation_case.h"

namespace {

using lumeno::PreparationCase;

// Reads past the end of the input give zeros, so the result has `count` bytes however short the
// input is.
std::vector<std::uint8_t> bytes_of(lumeno_fuzz::Reader& reader, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = reader.byte();
    }
    return bytes;
}

// `rgb` must hold the same picture as `frame`, converted by the literal code, since the reference
// starts from it. The vector comparison covers length as well as content.
template <typename Frame>
void check(const PreparationCase& c, const Frame& frame, const lumeno::RgbImage& rgb) {
    std::vector<unsigned char> plan_memory(lumeno::plan_bytes(c.geometry.resized_width, c.geometry.resized_height));
    const lumeno::Plan plan = lumeno::write_plan(lumeno::fitting_of(c.geometry), c.tensor, plan_memory.data());
    std::vector<std::uint8_t> tensor(lumeno::tensor_bytes(*plan.header));
    lumeno::prepare(plan, frame, tensor.data());
    if (tensor != lumeno::literal_input(rgb, c.geometry, c.tensor)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumeno_fuzz::Reader reader(data, size);
    // Both bounds are included: for pick(0, 9) a value of 23 gives 3. Exhausted input gives
    // `lowest`.
    const auto pick = [&reader](int lowest, int highest) {
        const int value = reader.byte() << 8 | reader.byte();
        return lowest + value % (highest - lowest + 1);
    };
    // Drawn first, because the buffer sizes below follow from its frame size.
    const PreparationCase c = lumeno::preparation_case(pick, 48);
    const int width = c.geometry.frame_width;
    const int height = c.geometry.frame_height;
    if (pick(0, 1) == 0) {
        // Up to 9 bytes of padding, so rows need not start on a multiple of 4.
        const int stride = 4 * width + pick(0, 9);
        const std::vector<std::uint8_t> rgba = bytes_of(reader, static_cast<std::size_t>(stride) * height);
        check(c, lumeno::RgbaFrame{rgba.data(), stride},
              lumeno::literal_rgb_of_rgba(rgba.data(), width, height, stride));
        return 0;
    }
    const int y_stride = width + pick(0, 9);
    const int pixel_stride = pick(1, 2);
    // A row ends at its last sample, not a full pixel stride later: width 5 with pixel stride 2
    // has 3 samples and needs (3 - 1) * 2 + 1 = 5 bytes.
    const int uv_stride = ((width + 1) / 2 - 1) * pixel_stride + 1 + pick(0, 9);
    // Odd heights round up to a whole chroma row. The extra byte leaves room for U starting one
    // byte in when interleaved.
    const std::size_t chroma_bytes = static_cast<std::size_t>(uv_stride) * ((height + 1) / 2) + 1;
    const std::vector<std::uint8_t> y = bytes_of(reader, static_cast<std::size_t>(y_stride) * height);
    const std::vector<std::uint8_t> chroma = bytes_of(reader, 2 * chroma_bytes);
    // Interleaved as NV21 holds it, one byte apart, or two planes.
    const bool interleaved = pixel_stride == 2 && pick(0, 1) == 0;
    // V comes first when interleaved, and both pointers then stay in the first half of `chroma`.
    const std::uint8_t* u = chroma.data() + (interleaved ? 1 : 0);
    const std::uint8_t* v = interleaved ? chroma.data() : chroma.data() + chroma_bytes;
    check(c, lumeno::YuvFrame{y.data(), y_stride, u, v, uv_stride, pixel_stride},
          lumeno::literal_rgb_of_yuv(y.data(), y_stride, u, v, uv_stride, pixel_stride, width, height));
    return 0;
}
