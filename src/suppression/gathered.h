// The kept records, copied out in result order.
#pragma once

#include <cstddef>
#include <vector>

#include "lumeno/suppression.h"

namespace lumeno {

// The records at `count` positions, the k-th given by `position_of_kth`.
// Reserved, not sized: a sized vector would first zero every record, a write
// of the whole result for nothing.
template <typename PositionOfKth>
std::vector<bbox> gathered(const std::vector<bbox>& records, std::size_t count, PositionOfKth position_of_kth) {
    std::vector<bbox> result;
    result.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        result.push_back(records[position_of_kth(k)]);
    }
    return result;
}

}  // namespace lumeno
