// The words of the records Java writes once for the native side: floats
// and doubles cross as their bits.
#pragma once

#include <cstdint>
#include <cstring>

namespace lumeno {

inline float float_of(std::int32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// A double from the words of its high and low 32 bits.
inline double double_of(std::int32_t high, std::int32_t low) {
    const std::uint64_t bits =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | static_cast<std::uint32_t>(low);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace lumeno
