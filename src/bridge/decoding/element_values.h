// A tensor's stored values as floats: native-order float32 at any alignment,
// or bytes read as (float) (q - zero point) * scale.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "element_type.h"

namespace lumeno {

// The float32 value at `index`, at any alignment.
inline float float32_at(const unsigned char* bytes, std::size_t index) {
    float value;
    std::memcpy(&value, bytes + index * sizeof value, sizeof value);
    return value;
}

// The values of all 256 bytes of a quantized type, so that a conversion is
// the same single multiply wherever it is made.
class ByteValues {
public:
    ByteValues(ElementType type, float scale, int zero_point) {
        for (int byte = 0; byte < 256; ++byte) {
            const int q = type == ElementType::kInt8 ? static_cast<int>(static_cast<signed char>(byte)) : byte;
            values_[static_cast<std::size_t>(byte)] = static_cast<float>(q - zero_point) * scale;
        }
    }
    float operator[](unsigned char byte) const { return values_[byte]; }

private:
    std::array<float, 256> values_;
};

// Calls `use` with an accessor of the tensor's values: `values(index)` is the
// index-th value as a float. One instantiation for each element kind, so
// that inner loops make no choice a value.
template <typename Use>
auto with_values(const unsigned char* bytes, ElementType type, float scale, int zero_point, const Use& use) {
    if (type == ElementType::kFloat32) {
        return use([bytes](std::size_t index) { return float32_at(bytes, index); });
    }
    const ByteValues table(type, scale, zero_point);
    return use([bytes, &table](std::size_t index) { return table[bytes[index]]; });
}

}  // namespace lumeno
