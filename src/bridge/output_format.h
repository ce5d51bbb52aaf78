// The one description of a network's output tensor that decoding reads:
// built from the options word of OutputFormat.java, checked and unpacked, or
// for the entry points that predate it from their geometry.
#pragma once

#include <cstddef>
#include <optional>

#include "message.h"
#include "suppress.h"
#include "tensor_layout.h"

namespace lumeno {

// The bits of the options word; OutputFormat.java holds the same values.
enum class FormatOption : int {
    kColumns = 1,
    kWithoutObjectness = 2,
    kUint8 = 4,
    kInt8 = 8,
    kBoxesInPixels = 16,
    kOwnArea = 32,
    kClassAgnostic = 64,
};
constexpr int kKnownOptions = 127;

constexpr bool has(int options, FormatOption option) { return (options & static_cast<int>(option)) != 0; }

enum class Layout { kRows, kColumns };
enum class ElementType { kFloat32, kUint8, kInt8 };
enum class BoxUnits { kInput, kPixels };

// What the entry points older than OutputFormat do, since apps built on
// them rely on it.
//  kExact:      the tensor is only read; each group of the format is
//               suppressed on its decoded corners, and of two equal scores
//               the earlier anchor is taken first.
//  kClassShift: the box values of accepted rows are scaled in place; every
//               box is moved by its class shift for one pass of the own-area
//               rule, and moved back; of two equal scores the later anchor
//               is taken first.
enum class Convention { kExact, kClassShift };

// Each anchor holds the box, then the objectness unless there is none, then
// one score per class.
struct OutputFormat {
    int anchors;
    int classes;
    Layout layout;
    bool objectness;
    ElementType type;
    float scale;
    int zero_point;
    BoxUnits units;
    int input_width;
    int input_height;
    OverlapRule overlap_rule;
    Grouping grouping;
    Convention convention;

    constexpr std::size_t values_per_anchor() const {
        return std::size_t{layout::kBoxValues} + (objectness ? 1 : 0) + static_cast<std::size_t>(classes);
    }
    constexpr std::size_t first_class_score() const { return std::size_t{layout::kBoxValues} + (objectness ? 1 : 0); }
    constexpr std::size_t value_bytes() const { return type == ElementType::kFloat32 ? sizeof(float) : 1; }
    // Empty when the tensor's bytes do not fit Size.
    template <typename Size = std::size_t>
    constexpr std::optional<Size> bytes() const {
        return layout::checked_bytes<Size>(anchors, values_per_anchor(), value_bytes());
    }
};

// The arguments of postprocessFormatted, as they cross from Java.
struct FormatArguments {
    int anchors;
    int classes;
    int options;
    float scale;
    int zero_point;
    int input_width;
    int input_height;
};

// The format, or empty with `problem` saying which value is refused.
std::optional<OutputFormat> output_format(const FormatArguments& arguments, Message* problem);

// Whether `anchors` rows of `classes` scores can be read, or `problem` says why not.
bool shape_accepted(int anchors, int classes, Message* problem);

// Float32 rows of a box, an objectness and `classes` scores, boxes in units
// of a square input, under the class-shift convention: the tensor of the
// entry points older than OutputFormat. Any input size is taken as it is.
constexpr OutputFormat class_shift_format(int anchors, int classes, int input_size) {
    return OutputFormat{anchors,    classes,         Layout::kRows,       true,
                        ElementType::kFloat32, 1.0f, 0,                   BoxUnits::kInput,
                        input_size, input_size,      OverlapRule::kOwnArea, Grouping::kByClass,
                        Convention::kClassShift};
}

}  // namespace lumeno
