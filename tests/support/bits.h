// Bit-for-bit comparison of floats and records: NaN payloads and signed
// zeros count.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "lumeno/suppression.h"

inline std::uint32_t bits_of(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float float_of(std::uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline bool same_bits(const bbox& a, const bbox& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Arithmetic NaNs differ in sign between architectures (x86 sets it), so
// where a result NaN is computed rather than copied, any NaN matches any NaN.
inline bool same_values(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool both_nan = a[i] != a[i] && b[i] != b[i];
        if (!both_nan && bits_of(a[i]) != bits_of(b[i])) return false;
    }
    return true;
}

inline bool same_bits(const std::vector<bbox>& a, const std::vector<bbox>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(bbox)) == 0);
}

inline std::ostream& operator<<(std::ostream& out, const bbox& b) {
    return out << '{' << b.x1 << ", " << b.y1 << ", " << b.x2 << ", " << b.y2 << ", " << b.score
               << ", " << b.label << '}';
}
