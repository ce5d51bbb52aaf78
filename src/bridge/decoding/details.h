// What a kept detection brings besides its row: its anchor index, its
// keypoints and its mask. No JNI here.
#pragma once

#include <cstddef>
#include <optional>

#include "output_format.h"
#include "pipeline.h"
#include "prototypes.h"

namespace lumeno {

// The prototype tensor of a call, when it has one.
struct Prototypes {
    const unsigned char* values;
    PrototypeFormat format;
};

// Where the details go, each null when not asked for: an int32 anchor index,
// format.keypoint_floats() float32 keypoint values, and prototypes.cells()
// mask bytes a detection, in native byte order at any alignment.
struct DetailBuffers {
    unsigned char* anchors;
    unsigned char* keypoints;
    unsigned char* masks;
};

// The details of the first `count` kept detections, read from the tensor
// (and the prototypes) of `format`. Keypoint x and y are scaled as the box
// is, a visibility passed as it stands. A mask cell (row r, column c) is 1
// when x1' <= c < x2' and y1' <= r < y2', the corners scaled by the
// prototypes' width (height) over the input width (height), and the sum over
// k of coefficient k times prototype k at the cell, each product and sum
// rounded in that order, is above 0; every other cell is 0.
void write_details(const KeptCandidates& kept, std::size_t count, const unsigned char* tensor, const OutputFormat& format,
                   const std::optional<Prototypes>& prototypes, const DetailBuffers& out);

}  // namespace lumeno
