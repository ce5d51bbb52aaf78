// Native memory running out at every allocation of a call in turn, as a
// GoogleTest check.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "fake_jni.h"
#include "native_methods.h"

namespace allocation_counter {

// Failure-injection loops fail the test after this many failed calls rather
// than run on until the test times out: no call here allocates nearly as
// often, so reaching it means an allocation failure is retried or the call
// never completes.
constexpr std::size_t kMostInjectedFailures = 1000;

// Returns what `call()` returns, with the allocation `countdown` allocations
// from now failing; allocations succeed again once it returns or throws.
template <typename Call>
decltype(auto) failing_after(std::size_t countdown, const Call& call) {
    struct Restore {
        ~Restore() { stop_failing(); }
    } const restore;
    fail_after(countdown);
    return call();
}

// Calls `attempt(countdown)` for the countdowns 0, 1, 2, ... until it returns
// true, the call it makes having completed; each attempt passes the countdown
// to failing_after and checks what a failed call leaves.
template <typename Attempt>
void until_completed_despite_allocation_failures(const Attempt& attempt) {
    for (std::size_t countdown = 0; countdown < kMostInjectedFailures; ++countdown) {
        SCOPED_TRACE("allocation failure " + std::to_string(countdown));
        if (attempt(countdown)) {
            return;
        }
    }
    ADD_FAILURE() << "no call completed despite allocation failures injected one after another: "
                     "is a failed allocation retried?";
}

}  // namespace allocation_counter

namespace fake_jni {

// Calls `call` on a fresh fake JVM with its first, second, ... native
// allocation failing, until a call completes, and returns that call's rows.
// Every failed call must leave the library's OutOfMemoryError pending, all
// native memory and array values given back, no JNI misuse and
// `live_local_refs` local references.
inline std::vector<std::vector<float>> rows_despite_allocation_failures(
    const std::function<jobjectArray(FakeJvm&)>& call, int live_local_refs) {
    std::vector<std::vector<float>> rows;
    allocation_counter::until_completed_despite_allocation_failures([&](std::size_t countdown) {
        FakeJvm jvm;
        const std::size_t live_bytes_before = allocation_counter::live_bytes();
        const jobjectArray result = allocation_counter::failing_after(countdown, [&] { return call(jvm); });

        EXPECT_EQ(allocation_counter::live_bytes(), live_bytes_before);
        EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
        EXPECT_EQ(jvm.outstanding_elements(), 0);
        if (result != nullptr) {
            rows = rows_of(jvm, result);
            return true;
        }
        EXPECT_EQ(pending_exception_text(jvm),
                  "java/lang/OutOfMemoryError: native memory ran out while post-processing");
        EXPECT_EQ(jvm.live_local_refs(), live_local_refs);
        return false;
    });
    return rows;
}

}  // namespace fake_jni
