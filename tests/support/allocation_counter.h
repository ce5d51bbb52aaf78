// Counts the test binary's heap allocations through operator new and can make
// the n-th one fail, to show that allocation failure propagates cleanly.
#pragma once

#include <cstddef>

namespace allocation_counter {

// Failure-injection loops fail the test after this many failed calls rather
// than run on until the test times out: no call here allocates nearly as
// often, so reaching it means an allocation failure is retried or the call
// never completes.
constexpr std::size_t kMostInjectedFailures = 1000;

inline const char* const kInjectionUnbounded =
    "no call completed despite allocation failures injected one after another: "
    "is a failed allocation retried?";

std::size_t allocations();
std::size_t live_bytes();
// The most live bytes since the last reset_peak().
std::size_t peak_live_bytes();
void reset_peak();
// Makes the allocation `countdown` allocations from now throw std::bad_alloc.
void fail_after(std::size_t countdown);
void stop_failing();

}  // namespace allocation_counter
