// The network's input prepared the plain way: the frame converted to RGB
// whole, cropped, turned, resized in two passes over whole rows as OpenCV
// does, padded and converted: the oracle the one-pass preparation is held to.
#pragma once

#include <cstdint>
#include <vector>

#include "frame_geometry.h"
#include "input_tensor.h"

namespace lumeno {

// An 8-bit RGB image, row after row without padding.
struct RgbImage {
    int width;
    int height;
    std::vector<std::uint8_t> bytes;
};

RgbImage literal_rgb_of_rgba(const std::uint8_t* rgba, int width, int height, int row_stride);

RgbImage literal_rgb_of_yuv(const std::uint8_t* y, int y_row_stride, const std::uint8_t* u, const std::uint8_t* v,
                            int uv_row_stride, int uv_pixel_stride, int width, int height);

// The tensor's bytes, in native byte order for float32.
std::vector<std::uint8_t> literal_input(const RgbImage& frame, const FrameGeometry& geometry,
                                        const InputTensor& tensor);

}  // namespace lumeno
