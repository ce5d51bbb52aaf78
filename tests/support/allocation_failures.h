// Native memory running out at every allocation of a native method call in
// turn, as a GoogleTest check.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "fake_jni.h"
#include "native_methods.h"

namespace fake_jni {

// Calls `call` on a fresh fake JVM with its first, second, ... native
// allocation failing, until a call completes, and returns that call's rows.
// Every failed call must leave the library's OutOfMemoryError pending, all
// native memory and array values given back, no JNI misuse and
// `live_local_refs` local references.
inline std::vector<std::vector<float>> rows_despite_allocation_failures(
    const std::function<jobjectArray(FakeJvm&)>& call, int live_local_refs) {
    for (std::size_t countdown = 0;; ++countdown) {
        if (countdown == allocation_counter::kMostInjectedFailures) {
            ADD_FAILURE() << allocation_counter::kInjectionUnbounded;
            return {};
        }
        SCOPED_TRACE("allocation failure " + std::to_string(countdown));
        FakeJvm jvm;
        const std::size_t live_bytes_before = allocation_counter::live_bytes();
        allocation_counter::fail_after(countdown);
        const jobjectArray result = call(jvm);
        allocation_counter::stop_failing();

        EXPECT_EQ(allocation_counter::live_bytes(), live_bytes_before);
        EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
        EXPECT_EQ(jvm.outstanding_elements(), 0);
        if (result != nullptr) {
            return rows_of(jvm, result);
        }
        EXPECT_EQ(pending_exception_text(jvm),
                  "java/lang/OutOfMemoryError: native memory ran out while post-processing");
        EXPECT_EQ(jvm.live_local_refs(), live_local_refs);
    }
}

}  // namespace fake_jni
