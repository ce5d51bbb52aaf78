// How a frame was fitted into the network's input: the record that
// FrameGeometry.java writes, read and checked. Input preparation places the
// frame by it, and detections are mapped back into the upright frame by it.
#pragma once

#include <cstdint>
#include <optional>

#include "message.h"

namespace lumeno {

enum class Fit { kLetterbox, kStretch };

// The record's length in 32-bit words; FrameGeometry.WORDS holds the same.
constexpr int kFrameGeometryWords = 18;

struct FrameGeometry {
    int frame_width;
    int frame_height;
    int rotation_degrees;  // clockwise: 0, 90, 180 or 270
    int crop_left;         // the crop, in the frame as delivered
    int crop_top;
    int crop_width;
    int crop_height;
    int input_width;
    int input_height;
    Fit fit;
    int resized_width;  // where the upright crop lies in the input
    int resized_height;
    int pad_left;
    int pad_top;
    float centre_x;  // the half margins dw and dh, not rounded
    float centre_y;
    float gain_x;  // input pixels per upright pixel
    float gain_y;

    constexpr bool quarter_turned() const { return rotation_degrees == 90 || rotation_degrees == 270; }
    constexpr int upright_width() const { return quarter_turned() ? crop_height : crop_width; }
    constexpr int upright_height() const { return quarter_turned() ? crop_width : crop_height; }
};

// The geometry of `words`, or empty with `problem` naming the first value
// refused. Only what the record's readers rely on is checked: sizes of at
// least 1, a known rotation and fit, the crop inside the frame, the resized
// frame inside the input, finite gains above 0.
std::optional<FrameGeometry> frame_geometry(const std::int32_t* words, Message* problem);

}  // namespace lumeno
