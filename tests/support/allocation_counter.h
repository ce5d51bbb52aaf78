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

// What a call allocates: how many times, and the most bytes it holds at once.
struct Cost {
    std::size_t allocations;
    std::size_t peak_bytes;
};

template <typename Call>
Cost cost_of(const Call& call) {
    const std::size_t allocations_before = allocations();
    const std::size_t live_before = live_bytes();
    reset_peak();
    call();
    return {allocations() - allocations_before, peak_live_bytes() - live_before};
}

}  // namespace allocation_counter
