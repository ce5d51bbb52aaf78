// One frame through a detector: decode, suppress up to the cap, map into the
// frame, work out the masks, all written into the results buffer as its
// layout says. No JNI here.
#pragma once

#include <cstddef>

#include "detector_setup.h"

namespace lumeno {

struct DetectorBuffers {
    const unsigned char* tensor;      // format.bytes() bytes, only read
    const unsigned char* prototypes;  // the prototypes' bytes, or null without masks
    unsigned char* results;           // layout.total_bytes bytes
};

// The number of detections written, at most the cap. Throws std::bad_alloc
// when native memory runs out.
std::size_t run_detector(const DetectorSetup& setup, const DetectorBuffers& buffers);

}  // namespace lumeno
