// Decoding of every tensor format written plainly, then suppressed by the
// references: the oracle that decoding and the entry points are held to.
#pragma once

#include <vector>

#include "lumeno/suppression.h"
#include "output_format.h"

namespace lumeno {

// Every value converted to float, anchor after anchor: values_per_anchor()
// floats an anchor.
std::vector<float> literal_float_rows(const unsigned char* tensor, const OutputFormat& format);

// The accepted anchors of the float rows, in anchor order, as records;
// under kClassShift with the class shift added. Their anchors go into
// `anchors` when it is given.
std::vector<bbox> literal_format_candidates(const std::vector<float>& rows, const OutputFormat& format,
                                            float threshold, std::vector<std::size_t>* anchors = nullptr);

// Every detection, six floats each: left, top, right, bottom, score, class.
// Under kClassShift, the own-area reference over the shifted candidates, the
// shift taken off again; otherwise the groups' reference.
std::vector<float> literal_formatted_detections(const unsigned char* tensor, const OutputFormat& format,
                                                float confidence_threshold, float overlap_threshold);

}  // namespace lumeno
