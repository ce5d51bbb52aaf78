// A random but valid preparation: a frame's geometry (any placement, not
// only the families' fit) and the tensor's settings, drawn through `pick`,
// which returns a whole number from `lowest` to `highest`. The differential
// test draws from a seeded generator, the fuzzer from its input.
#pragma once

#include "fitting.h"
#include "frame_geometry.h"
#include "input_tensor.h"

namespace lumeno {

struct PreparationCase {
    FrameGeometry geometry;
    InputTensor tensor;
};

// Frame and resized sides from 1 to `largest`.
template <typename Pick>
PreparationCase preparation_case(Pick&& pick, int largest) {
    FrameGeometry g{};
    g.frame_width = pick(1, largest);
    g.frame_height = pick(1, largest);
    g.rotation_degrees = 90 * pick(0, 3);
    const bool crop = pick(0, 2) == 0;
    g.crop_width = crop ? pick(1, g.frame_width) : g.frame_width;
    g.crop_height = crop ? pick(1, g.frame_height) : g.frame_height;
    g.crop_left = pick(0, g.frame_width - g.crop_width);
    g.crop_top = pick(0, g.frame_height - g.crop_height);
    g.fit = pick(0, 1) == 0 ? Fit::kLetterbox : Fit::kStretch;
    // Sometimes the upright crop's own size: nothing resized.
    const bool same = pick(0, 5) == 0;
    g.resized_width = same ? g.upright_width() : pick(1, largest);
    g.resized_height = same ? g.upright_height() : pick(1, largest);
    g.input_width = g.resized_width + pick(0, 6);
    g.input_height = g.resized_height + pick(0, 6);
    g.pad_left = pick(0, g.input_width - g.resized_width);
    g.pad_top = pick(0, g.input_height - g.resized_height);
    const auto element = static_cast<ElementType>(pick(0, 2));
    const InputTensor tensor{element,
                             static_cast<TensorLayout>(pick(0, 1)),
                             static_cast<ChannelOrder>(pick(0, 1)),
                             pick(0, 255),
                             0.001f + 0.0001f * static_cast<float>(pick(0, 190)),
                             element == ElementType::kInt8 ? pick(-128, 127) : pick(0, 255)};
    return PreparationCase{g, tensor};
}

inline Fitting fitting_of(const FrameGeometry& g) {
    return Fitting{g.frame_width,     g.frame_height,
                   frame_walk(g.rotation_degrees, g.crop_left, g.crop_top, g.crop_width, g.crop_height),
                   g.upright_width(), g.upright_height(),
                   g.input_width,     g.input_height,
                   g.resized_width,   g.resized_height,
                   g.pad_left,        g.pad_top};
}

}  // namespace lumeno
