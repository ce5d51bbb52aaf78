// The kept records in result order: copied out, or as their positions.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

#include "lumeno/suppression.h"

namespace lumeno {

// The records, or the positions, at `count` positions, the k-th given by
// `position_of_kth`. Reserved, not sized: a sized vector would first zero
// every element, a write of the whole result for nothing.
template <typename Result, typename PositionOfKth>
Result gathered(const std::vector<bbox>& records, std::size_t count, PositionOfKth position_of_kth) {
    static_assert(std::is_same_v<Result, std::vector<bbox>> || std::is_same_v<Result, std::vector<int>>,
                  "records or their positions");
    Result result;
    result.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        if constexpr (std::is_same_v<Result, std::vector<bbox>>) {
            result.push_back(records[position_of_kth(k)]);
        } else {
            result.push_back(static_cast<int>(position_of_kth(k)));
        }
    }
    return result;
}

}  // namespace lumeno
