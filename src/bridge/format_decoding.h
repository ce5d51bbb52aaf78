// Decoding of any tensor an OutputFormat describes, read where it lies and
// never written.
#pragma once

#include <vector>

#include "lumeno/suppression.h"
#include "output_format.h"

namespace lumeno {

// Appends one record per accepted anchor, in anchor order: the records of the
// tensor's float rows image (each value converted, anchor after anchor)
// decoded as detector decodes, boxes scaled by the input width and height
// unless they are in pixels, shifted as the format groups them. `tensor`
// holds format.bytes() bytes at any alignment.
void decode_formatted(std::vector<bbox>* output, const unsigned char* tensor, const OutputFormat& format,
                      float threshold);

}  // namespace lumeno
