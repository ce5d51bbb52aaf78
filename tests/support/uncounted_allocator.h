// Storage straight from malloc, which the allocation counter does not see:
// for test doubles whose own memory must not pass for the library's.
#pragma once

#include <cstdlib>
#include <new>

template <typename T>
struct UncountedAllocator {
    using value_type = T;

    UncountedAllocator() = default;
    template <typename U>
    UncountedAllocator(const UncountedAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        void* block = std::malloc(count * sizeof(T));
        if (block == nullptr) {
            // Not bad_alloc: that would look like a failure of the code under test.
            std::abort();
        }
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { std::free(block); }

    friend bool operator==(const UncountedAllocator&, const UncountedAllocator&) { return true; }
    friend bool operator!=(const UncountedAllocator&, const UncountedAllocator&) { return false; }
};
