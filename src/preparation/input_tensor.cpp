#include "input_tensor.h"

#include <algorithm>
#include <cmath>

namespace lumeno {

ValueTable value_table(const InputTensor& tensor) {
    ValueTable table{};
    const bool is_signed = tensor.element == ElementType::kInt8;
    const float lowest = is_signed ? -128.0f : 0.0f;
    const float highest = is_signed ? 127.0f : 255.0f;
    for (int byte = 0; byte < 256; ++byte) {
        const float value = static_cast<float>(byte) / 255.0f;
        table.floats[byte] = value;
        // Saturated as a float first: round(v / scale) + zero point may lie
        // far outside any integer type for a tiny scale.
        const float quantized = std::round(value / tensor.scale) + static_cast<float>(tensor.zero_point);
        const int element = static_cast<int>(std::clamp(quantized, lowest, highest));
        table.bytes[byte] = static_cast<std::uint8_t>(element);
    }
    return table;
}

}  // namespace lumeno
