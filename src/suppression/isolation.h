// Records that no other record comes near. Suppression keeps them at once and
// leaves them out of its comparisons: in sparse sets that is almost all of them.
#pragma once

#include <cstddef>
#include <vector>

#include "fate.h"
#include "lumeno/suppression.h"

namespace lumeno {

// Marks kKept each record that no other record comes near, so that nothing
// can remove it and it removes nothing, and returns how many there are. When
// that is every record it marks none: nothing is left to suppress. Valid for
// a threshold >= 0 and finite coordinates of magnitude at most 2^40, which
// the caller checks; it also passes the largest magnitude of the records. The
// cost stays linear: where records crowd, the pass stops early and leaves the
// rest pending.
std::size_t keep_isolated(const std::vector<bbox>& records, double largest_magnitude, std::vector<Fate>& fates);

}  // namespace lumeno
