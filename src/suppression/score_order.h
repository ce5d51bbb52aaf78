// The score order as packed entries, for argsort_byscore and suppression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumeno/suppression.h"

namespace lumeno {

// Sorts the records into the order of argsort_byscore as entries that pack a
// key ordering like the score above the record's position. `entries` and
// `spare` hold one entry per record; returns the one that holds the result.
std::uint64_t* sort_by_score(const std::vector<bbox>& records, std::uint64_t* entries, std::uint64_t* spare);

inline std::size_t position_of(std::uint64_t entry) { return static_cast<std::size_t>(entry & 0xFFFFFFFFu); }

}  // namespace lumeno
