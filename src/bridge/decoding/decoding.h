// Decoding: the one walk over a tensor that every entry point's decoding is,
// in the modes its convention asks for. No JNI here.
#pragma once

#include <vector>

#include "lumeno/suppression.h"
#include "output_format.h"

namespace lumeno {

// The accepted anchors of a tensor: their records, and under kExact the
// index of each one's anchor.
struct Candidates {
    std::vector<bbox> records;
    std::vector<int> anchors;
};

// Appends one record per anchor the acceptance rule accepts, in anchor order:
// the box scaled by the input width and height unless it is in pixels, then
// turned into corners. Under kClassShift the corners are moved by the class
// shift. `tensor` holds format.bytes() bytes at any alignment and is only
// read.
void decode(Candidates* output, const unsigned char* tensor, const OutputFormat& format, float threshold);

// decode for a class_shift_format, which also writes the box values of every
// accepted row back scaled, in place. The accepted rows are counted first and
// the output grows once, by exactly their number: counting costs a second
// read of the accepted rows' scores, and saves reserving room for every row
// when a few hundred arrive.
void decode_scaling_in_place(std::vector<bbox>* output, unsigned char* tensor, const OutputFormat& format,
                             float threshold);

}  // namespace lumeno
