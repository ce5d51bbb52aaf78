// Suppression without an index: each kept record sweeps every record left.
// The cheapest form for small sets, and the only one for sets the grid
// cannot prune (a negative threshold, coordinates it cannot index).
#pragma once

#include <cstddef>
#include <vector>

#include "lumeno/suppression.h"
#include "suppress.h"

namespace lumeno {

// The kept records or their positions (Result, as gathered.h gives them),
// highest score first, the first `cap` of them, for any records and threshold.
template <typename Result>
Result suppress_plainly(const std::vector<bbox>& records, float threshold, OverlapRule rule, std::size_t cap);

}  // namespace lumeno
