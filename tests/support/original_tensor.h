// The original entry points' tensor as the tests build it.
#pragma once

#include <cstddef>

#include "anchor_row.h"
#include "original_geometry.h"

namespace lumeno::original {

static_assert(sizeof(float) == 4, "32-bit float expected");
constexpr std::size_t kTensorBytes = std::size_t{kRows} * kValuesPerRow * sizeof(float);

// A row of the geometry overload's tensor: the box, the objectness, `classes` scores.
constexpr std::size_t values_per_row(int classes) {
    return std::size_t{anchor_row::kFirstClassScore} + static_cast<std::size_t>(classes);
}
static_assert(values_per_row(kClasses) == kValuesPerRow, "the default geometry is one of them");

}  // namespace lumeno::original
