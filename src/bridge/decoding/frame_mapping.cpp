#include "frame_mapping.h"

namespace lumeno {

namespace {

// The letterbox placed the frame at the whole-pixel pad; the fractional one
// is the half margin before rounding. Stretch has neither.
PointMapping point_mapping(const FrameGeometry& g, bool fractional) {
    const float pad_x = fractional ? g.centre_x : static_cast<float>(g.pad_left);
    const float pad_y = fractional ? g.centre_y : static_cast<float>(g.pad_top);
    return {{pad_x, g.gain_x, static_cast<float>(g.upright_width())},
            {pad_y, g.gain_y, static_cast<float>(g.upright_height())}};
}

}  // namespace

FrameMapping frame_mapping(const FrameGeometry& geometry, Pads pads) {
    return {point_mapping(geometry, pads == Pads::kAnchorBasedFamily),
            point_mapping(geometry, pads != Pads::kWholePixel)};
}

}  // namespace lumeno
