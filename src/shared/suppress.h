// Greedy suppression under either overlap rule, the fast form behind the
// exported nms and the bridge's choice of rule.
#pragma once

#include <vector>

#include "lumeno/suppression.h"

namespace lumeno {

// What a kept record's overlap with a lower-scoring one is divided by.
//  kOwnArea: the lower-scoring record's own area, extents counted inclusively
//            (right - left + 1): the library's own rule, that of nms.
//  kIou:     the union of the two, extents as plain differences
//            (right - left): intersection over union.
enum class OverlapRule { kOwnArea, kIou };

// The kept records, highest score first, in the score order of
// argsort_byscore: a record is removed when its overlap with a record kept
// before it is strictly greater than the threshold.
std::vector<bbox> suppress(const std::vector<bbox>& records, float threshold, OverlapRule rule);

}  // namespace lumeno
