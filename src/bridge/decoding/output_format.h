// The one description of a network's output tensor that decoding reads:
// built from the options word of OutputFormat.java, checked and unpacked, or
// for the entry points that predate it from their geometry.
#pragma once

#include <cstddef>
#include <optional>

#include "anchor_row.h"
#include "checked_size.h"
#include "element_values.h"
#include "message.h"
#include "suppress.h"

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
    kEndToEnd = 128,
};
constexpr int kKnownOptions = 255;

constexpr bool has(int options, FormatOption option) { return (options & static_cast<int>(option)) != 0; }

enum class Layout { kRows, kColumns };

// An end-to-end row: left, top, right, bottom, score, class, then the extras.
constexpr int kEndToEndScore = 4;
constexpr int kEndToEndClass = 5;
constexpr int kEndToEndValues = 6;
enum class BoxUnits { kInput, kPixels };

// Each anchor holds the box, then the objectness unless there is none, then
// one score per class, then the keypoints (x, y and, with 3 values each, a
// visibility), then the mask coefficients. An end-to-end head's rows hold
// corners (left, top, right, bottom), a score and a class instead of the box
// and the scores: the network has chosen and suppressed them already.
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
    int keypoints;
    int keypoint_values;
    int mask_coefficients;
    bool end_to_end = false;

    // Checked to fit an int when the format is built.
    constexpr std::size_t values_per_anchor() const {
        return first_mask_coefficient() + static_cast<std::size_t>(mask_coefficients);
    }
    constexpr std::size_t first_class_score() const { return std::size_t{anchor_row::kBoxValues} + (objectness ? 1 : 0); }
    constexpr std::size_t first_keypoint_value() const {
        return end_to_end ? std::size_t{kEndToEndValues} : first_class_score() + static_cast<std::size_t>(classes);
    }
    constexpr std::size_t keypoint_floats() const {
        return static_cast<std::size_t>(keypoints) * static_cast<std::size_t>(keypoint_values);
    }
    constexpr std::size_t first_mask_coefficient() const { return first_keypoint_value() + keypoint_floats(); }
    // Where value `value` of anchor `anchor` is stored, counted in values.
    constexpr std::size_t index_of(std::size_t anchor, std::size_t value) const {
        return layout == Layout::kColumns ? value * static_cast<std::size_t>(anchors) + anchor
                                          : anchor * values_per_anchor() + value;
    }
    constexpr std::size_t value_bytes() const { return type == ElementType::kFloat32 ? sizeof(float) : 1; }
    // Empty when the tensor's bytes do not fit Size.
    template <typename Size = std::size_t>
    constexpr std::optional<Size> bytes() const {
        return checked_bytes<Size>(anchors, values_per_anchor(), value_bytes());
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
    int keypoints = 0;
    int keypoint_values = 0;
    int mask_coefficients = 0;
};

// The format, or empty with `problem` saying which value is refused.
std::optional<OutputFormat> output_format(const FormatArguments& arguments, Message* problem);

// Whether `anchors` rows of `classes` scores can be read, or `problem` says why not.
bool shape_accepted(int anchors, int classes, Message* problem);

// The checks that the prototypes' arguments share, each false with `problem`
// saying why: "<name> is <value>; at least 1 expected"; no bit outside
// `known`, and not both element types; a scale and zero point that the
// options' element type allows.
bool at_least_1(const char* name, int value, Message* problem);
bool options_accepted(int options, int known, Message* problem);
bool quantization_accepted(int options, float scale, int zero_point, Message* problem);

// The element type that the options' kUint8 and kInt8 bits name.
ElementType element_type(int options);

}  // namespace lumeno
