// Byte counts checked in the width of the platform's size_t, 32 bits on
// some ABIs.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>

namespace lumeno {

// a * b, or empty when it exceeds what Size holds.
template <typename Size>
constexpr std::optional<Size> checked_product(Size a, Size b) {
    static_assert(!std::numeric_limits<Size>::is_signed, "sizes are unsigned");
    if (a != 0 && b > std::numeric_limits<Size>::max() / a) {
        return std::nullopt;
    }
    return a * b;
}

// count * values * value_bytes, or empty when it does not fit Size.
template <typename Size>
constexpr std::optional<Size> checked_bytes(int count, std::size_t values, std::size_t value_bytes) {
    if (values > std::numeric_limits<Size>::max() || value_bytes > std::numeric_limits<Size>::max()) {
        return std::nullopt;
    }
    const std::optional<Size> per_count = checked_product(static_cast<Size>(values), static_cast<Size>(value_bytes));
    if (!per_count) {
        return std::nullopt;
    }
    return checked_product(static_cast<Size>(count), *per_count);
}

}  // namespace lumeno
