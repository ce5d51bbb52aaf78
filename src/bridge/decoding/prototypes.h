// The prototype tensor of a segmentation network, as PrototypeFormat.java
// describes it: checked and unpacked.
#pragma once

#include <cstddef>
#include <optional>

#include "checked_size.h"
#include "message.h"
#include "output_format.h"

namespace lumeno {

// The bits of the prototype options word; PrototypeFormat.java holds the same values.
enum class PrototypeOption : int {
    kChannelsLast = 1,
    kUint8 = 4,
    kInt8 = 8,
};

// Channel-first: prototype after prototype, each row after row. Channel-last:
// cell after cell, each cell's prototypes together.
enum class Channels { kFirst, kLast };

struct PrototypeFormat {
    int count;
    int height;
    int width;
    Channels channels;
    ElementType type;
    float scale;
    int zero_point;

    constexpr std::size_t cells() const { return static_cast<std::size_t>(height) * static_cast<std::size_t>(width); }
    constexpr std::size_t value_bytes() const { return type == ElementType::kFloat32 ? sizeof(float) : 1; }
    // The index of prototype k's value at cell (row, column).
    constexpr std::size_t at(std::size_t k, std::size_t row, std::size_t column) const {
        const std::size_t cell = row * static_cast<std::size_t>(width) + column;
        return channels == Channels::kFirst ? k * cells() + cell : cell * static_cast<std::size_t>(count) + k;
    }
    // Empty when the tensor's bytes do not fit Size.
    template <typename Size = std::size_t>
    constexpr std::optional<Size> bytes() const {
        const std::optional<Size> per_prototype =
            checked_bytes<Size>(height, static_cast<std::size_t>(width), value_bytes());
        return per_prototype ? checked_product(static_cast<Size>(count), *per_prototype) : std::nullopt;
    }
};

// The arguments of postprocessFormatted that describe the prototypes.
struct PrototypeArguments {
    int count;
    int height;
    int width;
    int options;
    float scale;
    int zero_point;
};

// The prototypes' format, or empty with `problem` saying which value is
// refused; their count must be the format's mask coefficients.
std::optional<PrototypeFormat> prototype_format(const PrototypeArguments& arguments, const OutputFormat& format,
                                                Message* problem);

}  // namespace lumeno
