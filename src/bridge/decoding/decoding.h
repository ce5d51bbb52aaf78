// Decoding: the one walk over a tensor that every entry point's decoding is.
// No JNI here.
#pragma once

#include <vector>

#include "lumeno/suppression.h"
#include "acceptance.h"
#include "output_format.h"

namespace lumeno {

// The accepted anchors of a tensor: their records and the index of each
// one's anchor.
struct Candidates {
    std::vector<bbox> records;
    std::vector<int> anchors;
};

// Appends one record per anchor the acceptance rule accepts, in anchor order
// (multi-label: one per class that passes, in class order after its anchor):
// the box scaled by the input width and height unless it is in pixels, then
// turned into corners (an end-to-end row's are corners already). `tensor`
// holds format.bytes() bytes at any alignment and is only read.
void decode(Candidates* output, const unsigned char* tensor, const OutputFormat& format, const Selection& selection);

// The OutputFormat path's decoding: the best class of each anchor, at least the threshold.
inline void decode(Candidates* output, const unsigned char* tensor, const OutputFormat& format, float threshold) {
    decode(output, tensor, format, best_class_at_least(threshold));
}

// The decoding of the class-shift adapter (class_shift_adapter.h): the
// records of a class_shift_format's accepted rows, moved by their class
// shift, with the box values of every accepted row written back scaled, in
// place, and no anchors. The accepted rows are counted first and
// the output grows once, by exactly their number: counting costs a second
// read of the accepted rows' scores, and saves reserving room for every row
// when a few hundred arrive.
void decode_scaling_in_place(std::vector<bbox>* output, unsigned char* tensor, const OutputFormat& format,
                             float threshold);

}  // namespace lumeno
