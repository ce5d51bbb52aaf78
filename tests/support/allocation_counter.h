// Counts the test binary's heap allocations through operator new and can make
// the n-th one fail, to show that allocation failure propagates cleanly.
#pragma once

#include <cstddef>

namespace allocation_counter {

std::size_t allocations();
std::size_t live_bytes();
// The most live bytes since the last reset_peak().
std::size_t peak_live_bytes();
void reset_peak();
// Makes the allocation `countdown` allocations from now throw std::bad_alloc;
// allocation_failures.h runs a call that way.
void fail_after(std::size_t countdown);
void stop_failing();

}  // namespace allocation_counter
