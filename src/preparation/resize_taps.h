// The two source pixels and integer weights that 8-bit bilinear resizing
// gives each target pixel along one axis, rounded as OpenCV's
// cv2.resize(INTER_LINEAR) rounds them: weights in 1/2048, only the two
// nearest source pixels sampled whatever the factor.
#pragma once

#include <cstdint>

namespace lumeno {

constexpr int kWeightBits = 11;
constexpr int kWeightOne = 1 << kWeightBits;

struct Tap {
    std::int32_t first;   // source indices, inside the axis
    std::int32_t second;
    std::int32_t first_weight;  // the two sum to kWeightOne
    std::int32_t second_weight;
};

// Across, a target pixel beyond the outer source pixel centres takes the
// outer pixel whole; down, the weights stay and both rows clamp to the edge.
// Each rounds differently, so the two axes differ.
enum class Axis { kAcross, kDown };

// Fills taps[0, target) for resizing `source` pixels to `target`.
void resize_taps(Axis axis, int source, int target, Tap* taps);

}  // namespace lumeno
