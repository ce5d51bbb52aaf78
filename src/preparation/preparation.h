// The network's input from an RGBA or YUV 4:2:0 frame: rotated, cropped,
// resized bilinearly as OpenCV resizes 8-bit images, padded and converted
// in one pass. Everything that does not change from frame to frame is
// planned once into a caller-owned block of bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fitting.h"
#include "input_tensor.h"
#include "resize_taps.h"

namespace lumeno {

struct PlanHeader {
    Fitting fitting;
    InputTensor tensor;
    ValueTable values;
};

// A plan in place: its header, then the taps across and down.
struct Plan {
    const PlanHeader* header;
    const Tap* across;
    const Tap* down;
};

// The bytes a plan takes at any alignment of its first byte.
std::size_t plan_bytes(int resized_width, int resized_height);

// Plans into `bytes`, which hold plan_bytes of the fitting's resized size.
Plan write_plan(const Fitting& fitting, const InputTensor& tensor, unsigned char* bytes);

// The plan write_plan wrote at `bytes`.
Plan plan_at(const unsigned char* bytes);

std::size_t tensor_bytes(const PlanHeader& header);

struct RgbaFrame {
    const std::uint8_t* pixels;  // R, G, B, A bytes, row after row
    std::ptrdiff_t row_stride;
};

struct YuvFrame {
    const std::uint8_t* y;
    std::ptrdiff_t y_row_stride;
    const std::uint8_t* u;
    const std::uint8_t* v;
    std::ptrdiff_t uv_row_stride;
    std::ptrdiff_t uv_pixel_stride;  // 1 planar, 2 interleaved (NV12, NV21)
};

// Write the whole tensor (tensor_bytes) at `tensor`, any alignment.
void prepare(const Plan& plan, const RgbaFrame& frame, unsigned char* tensor);
void prepare(const Plan& plan, const YuvFrame& frame, unsigned char* tensor);

}  // namespace lumeno
