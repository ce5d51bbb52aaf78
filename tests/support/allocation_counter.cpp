/*
 * Replaces the global operator new and delete with versions that store each block's size in a
 * header in front of it. The array, nothrow and sized forms all lead to the same two helpers,
 * which update shared atomic counters. A release steps back over the header to find both the size
 * and the pointer malloc gave, so it only works on blocks allocated here.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> allocation_count{0};
std::atomic<std::size_t> bytes_in_use{0};
std::atomic<std::size_t> peak_bytes_in_use{0};
// Negative means that no failure is planned.
std::atomic<long> failure_countdown{-1};

// A size header in front of every block lets delete account for live bytes.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* counted_allocation(std::size_t size) {
    // fetch_sub returns the old value, so a countdown of 2 lets two allocations pass and fails the
    // third. That leaves -1, so only one allocation fails. Throwing before malloc leaves the
    // counters unchanged.
    if (failure_countdown.load() >= 0 && failure_countdown.fetch_sub(1) == 0) {
        throw std::bad_alloc();
    }
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t*>(block) = size;
    ++allocation_count;
    const std::size_t in_use = bytes_in_use += size;
    std::size_t peak = peak_bytes_in_use.load();
    // A failed exchange reloads peak, so the loop ends once this value is stored or another thread
    // has stored one at least as high.
    while (in_use > peak && !peak_bytes_in_use.compare_exchange_weak(peak, in_use)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void counted_release(void* pointer) noexcept {
    if (pointer == nullptr) {
        return;
    }
    void* block = static_cast<char*>(pointer) - kHeader;
    bytes_in_use -= *static_cast<std::size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* pointer) noexcept { counted_release(pointer); }
void operator delete[](void* pointer) noexcept { counted_release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { counted_release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { counted_release(pointer); }

namespace allocation_counter {

std::size_t allocations() { return allocation_count.load(); }
std::size_t live_bytes() { return bytes_in_use.load(); }
std::size_t peak_live_bytes() { return peak_bytes_in_use.load(); }
// Restarts from the bytes now live, not from zero.
void reset_peak() { peak_bytes_in_use = bytes_in_use.load(); }
void fail_after(std::size_t countdown) { failure_countdown = static_cast<long>(countdown); }
void stop_failing() { failure_countdown = -1; }

}  // namespace allocation_counter
