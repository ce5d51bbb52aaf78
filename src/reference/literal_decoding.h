// Decoding of every output format written plainly, then suppressed by
// literal_nms: the oracle the fast decode_formatted and postprocessFormatted
// are held to.
#pragma once

#include <vector>

#include "lumeno/suppression.h"
#include "output_format.h"

namespace lumeno {

// Every value converted to float, anchor after anchor: values_per_anchor()
// floats an anchor.
std::vector<float> literal_float_rows(const unsigned char* tensor, const OutputFormat& format);

// The accepted anchors of the float rows, in anchor order, as records.
std::vector<bbox> literal_format_candidates(const std::vector<float>& rows, const OutputFormat& format,
                                            float threshold);

// Every detection, six floats each: left, top, right, bottom, score, class.
std::vector<float> literal_formatted_detections(const unsigned char* tensor, const OutputFormat& format,
                                                float confidence_threshold, float overlap_threshold);

}  // namespace lumeno
