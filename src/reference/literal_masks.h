// Masks at the input size and on the frame written plainly, over the whole
// plane: the oracle MaskResampler is held to.
#pragma once

#include <vector>

#include "frame_geometry.h"
#include "mask_resampling.h"
#include "prototypes.h"

namespace lumeno {

// The sum over k of coefficient k x prototype k at every cell, row after row.
std::vector<float> literal_grid_sums(const float* coefficients, const unsigned char* prototypes,
                                     const PrototypeFormat& format);

// `grid` (height x width) resized bilinearly to `pixels_high` x `pixels_wide`
// with half-pixel centres, every pixel's source worked out on its own.
std::vector<float> literal_bilinear(const std::vector<float>& grid, int height, int width, int pixels_high,
                                    int pixels_wide);

// The whole input plane, one byte a pixel: the sums within the box (in input
// pixels) scaled to the grid, 0 outside, resized to the input, 1 above 0.
std::vector<unsigned char> literal_input_mask(const float* coefficients, const PlaneBox& box,
                                              const unsigned char* prototypes, const PrototypeFormat& format,
                                              int input_width, int input_height);

// The whole upright frame: the cells the letterbox filled resized to the
// frame, 1 above 0 within the box (in frame pixels).
std::vector<unsigned char> literal_frame_mask(const float* coefficients, const PlaneBox& box,
                                              const unsigned char* prototypes, const PrototypeFormat& format,
                                              const FrameGeometry& geometry);

}  // namespace lumeno
