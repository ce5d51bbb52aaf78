// One frame through a detector: decode, suppress up to the cap, map into the
// frame, work out the masks, all written into the results buffer as its
// layout says. No JNI here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "detector_setup.h"
#include "message.h"

namespace lumeno {

struct DetectorBuffers {
    const unsigned char* tensor;      // format.bytes() bytes, only read
    const unsigned char* prototypes;  // the prototypes' bytes, or null without masks
    unsigned char* results;           // layout.total_bytes bytes
};

// The number of detections written, at most the cap. Throws std::bad_alloc
// when native memory runs out.
std::size_t run_detector(const DetectorSetup& setup, const DetectorBuffers& buffers);

// The width and height of the plane a detector's masks lie in.
struct PlaneSize {
    int width;
    int height;
};
PlaneSize mask_plane(const DetectorSetup& setup);

// Blends the first `count` masks of `results` into an ARGB_8888 picture of
// the mask plane (R, G, B, A bytes a pixel, row after row), the lowest score
// first so that the best lies on top: each in colours[class % colour_count],
// 0xAARRGGBB, its alpha the opacity. False with `problem` saying which when a
// detection's window does not lie within the plane and the mask memory;
// nothing is drawn then.
bool overlay_masks(const DetectorSetup& setup, const unsigned char* results, std::size_t count,
                   const std::uint32_t* colours, std::size_t colour_count, unsigned char* picture, Message* problem);

}  // namespace lumeno
