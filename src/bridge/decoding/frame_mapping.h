// Detections from input pixels back into the upright frame: the one home of
// the mapping rule, applied after suppression.
#pragma once

#include "detector_setup.h"
#include "frame_geometry.h"

namespace lumeno {

// One axis: v - pad, then divided by the gain, then clipped to [0, limit],
// in float32. The pad and the gain are float32 already, as the families
// round them before mapping.
struct AxisMapping {
    float pad;
    float gain;
    float limit;

    float operator()(float v) const {
        const float mapped = (v - pad) / gain;
        return mapped < 0.0f ? 0.0f : (mapped > limit ? limit : mapped);
    }
};

struct PointMapping {
    AxisMapping x;
    AxisMapping y;
};

// Boxes and keypoints may use different pads.
struct FrameMapping {
    PointMapping boxes;
    PointMapping keypoints;
};

FrameMapping frame_mapping(const FrameGeometry& geometry, Pads pads);

}  // namespace lumeno
