// Square grid cells over record coordinates, for the candidate index and the
// isolation pass. Both index only finite coordinates of magnitude at most
// kLargestIndexed.
#pragma once

#include <cstdint>

namespace lumeno {

constexpr float kLargestIndexed = 1099511627776.0f;  // 2^40

// Cells are at least 2^-29 of the largest coordinate and the farthest reach
// below it, so the scaled coordinates stay within +-(2^29 + 1) and, shifted,
// are positive int32.
constexpr double kCellsPerSide = 536870912.0;  // 2^29
constexpr double kCellShift = 1073741824.0;    // 2^30
// How far below its own box a kept record looks, beyond one cell.
constexpr double kReachBelow = 2.0;

inline double smallest_cell_size(double largest_magnitude) {
    return (largest_magnitude + kReachBelow) / kCellsPerSide;
}

// The cell a coordinate lies in, for cells of side 1 / inverse_size. Monotone:
// rounding is, and so is truncation once shifted to positive values.
inline std::int32_t cell_of(double coordinate, double inverse_size) {
    return static_cast<std::int32_t>(coordinate * inverse_size + kCellShift);
}

}  // namespace lumeno
