// The convention of the entry points older than OutputFormat, which apps
// built on them rely on, kept in one place:
//  - the box values of accepted rows are scaled in place: the tensor is written;
//  - every box is moved by its class shift (original_geometry.h) for one
//    pass of the own-area rule over all classes, and moved back;
//  - of two equal scores the later anchor is taken first.
// They share the decoding walk and the result writers with every other entry
// point, and nothing else.
#pragma once

#include <vector>

#include "lumeno/suppression.h"
#include "output_format.h"
#include "pipeline.h"

namespace lumeno {

// Float32 rows of a box, an objectness and `classes` scores, boxes in units
// of a square input: the tensor they read. Any input size is taken as it is.
constexpr OutputFormat class_shift_format(int anchors, int classes, int input_size) {
    return OutputFormat{anchors,    classes,         Layout::kRows,       true,
                        ElementType::kFloat32, 1.0f, 0,                   BoxUnits::kInput,
                        input_size, input_size,      OverlapRule::kOwnArea, Grouping::kClassAgnostic,
                        0,          0,               0};
}

// Suppresses the class-shifted records as these entry points do and moves
// the kept ones back, in place.
Kept kept_class_shifted(std::vector<bbox>& records, float overlap_threshold);

// `decode(std::vector<bbox>*)` appends the class-shifted records and returns
// false when the tensor turns out malformed; then the result is `failed`.
// Otherwise it is what `write(const Kept&)` returns.
template <typename Result, typename Decode, typename Write>
Result postprocessed_class_shifted(Result failed, float overlap_threshold, const Decode& decode,
                                   const Write& write) {
    std::vector<bbox> records;
    if (!decode(&records)) {
        return failed;
    }
    return write(kept_class_shifted(records, overlap_threshold));
}

}  // namespace lumeno
