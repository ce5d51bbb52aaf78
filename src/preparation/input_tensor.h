// What the network's input tensor holds: its element type, layout, channel
// order, pad value and quantization, and the value each byte becomes.
#pragma once

#include <cstdint>

#include "element_type.h"

namespace lumeno {

enum class TensorLayout { kNchw, kNhwc };
enum class ChannelOrder { kRgb, kBgr };

struct InputTensor {
    ElementType element;
    TensorLayout layout;
    ChannelOrder channels;
    int pad_value;   // the byte the margins hold, 0 to 255
    float scale;     // of a quantized input: v = scale * (q - zero point)
    int zero_point;
};

constexpr int kChannels = 3;

constexpr int element_bytes(ElementType element) { return element == ElementType::kFloat32 ? 4 : 1; }

// Every element of the tensor is one of 256 values, one per byte, so the
// conversion is made once into a table.
struct ValueTable {
    float floats[256];
    std::uint8_t bytes[256];  // the uint8 or int8 element's bits
};

// byte / 255 in single precision; quantized, round(v / scale) + zero point
// with halves away from zero, saturated to the element's range, as TFLite
// quantizes.
ValueTable value_table(const InputTensor& tensor);

}  // namespace lumeno
