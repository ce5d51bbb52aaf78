// The checks OutputFormat.java makes, made again: the native method can be
// reached by reflection with any arguments.
#include "output_format.h"

#include <climits>
#include <cmath>

#include "original_geometry.h"

namespace lumeno {

namespace {

constexpr int kElementTypes = static_cast<int>(FormatOption::kUint8) | static_cast<int>(FormatOption::kInt8);

struct ZeroPointRange {
    int lowest;
    int highest;
};

// A float32 tensor has no zero point: OutputFormat sends 0.
constexpr ZeroPointRange zero_point_range(ElementType type) {
    switch (type) {
        case ElementType::kUint8:
            return {0, 255};
        case ElementType::kInt8:
            return {-128, 127};
        case ElementType::kFloat32:
            break;
    }
    return {0, 0};
}


// No keypoints, or a positive count of 2 or 3 values each; any count of
// mask coefficients; values an anchor that an int holds.
bool extras_accepted(const FormatArguments& arguments, Message* problem) {
    if (arguments.keypoints < 0 || (arguments.keypoints == 0 && arguments.keypoint_values != 0)) {
        *problem = message("keypoints is %d with %d values each; 0, or at least 1 of 2 or 3 values, expected",
                           arguments.keypoints, arguments.keypoint_values);
        return false;
    }
    if (arguments.keypoints > 0 && arguments.keypoint_values != 2 && arguments.keypoint_values != 3) {
        *problem = message("keypoint values is %d; 2 or 3 expected", arguments.keypoint_values);
        return false;
    }
    if (arguments.mask_coefficients < 0) {
        *problem = message("mask coefficients is %d; 0 or more expected", arguments.mask_coefficients);
        return false;
    }
    const long long values = (has(arguments.options, FormatOption::kEndToEnd) ? kEndToEndValues
                                                                              : anchor_row::kBoxValues + 1LL + arguments.classes) +
                             static_cast<long long>(arguments.keypoints) * arguments.keypoint_values +
                             arguments.mask_coefficients;
    if (values > INT_MAX) {
        *problem = message("%lld values an anchor; at most %d expected", values, INT_MAX);
        return false;
    }
    return true;
}

// End-to-end rows are anchor-major and hold a score, no objectness.
bool end_to_end_accepted(int options, Message* problem) {
    const int refused = static_cast<int>(FormatOption::kColumns) | static_cast<int>(FormatOption::kWithoutObjectness);
    if (has(options, FormatOption::kEndToEnd) && (options & refused) != 0) {
        *problem = message("options are 0x%x; end-to-end rows are neither columns nor without objectness",
                           static_cast<unsigned>(options));
        return false;
    }
    return true;
}

}  // namespace

ElementType element_type(int options) {
    if (has(options, FormatOption::kUint8)) {
        return ElementType::kUint8;
    }
    return has(options, FormatOption::kInt8) ? ElementType::kInt8 : ElementType::kFloat32;
}

bool at_least_1(const char* name, int value, Message* problem) {
    if (value < 1) {
        *problem = message("%s is %d; at least 1 expected", name, value);
        return false;
    }
    return true;
}

bool options_accepted(int options, int known, Message* problem) {
    if ((options & ~known) != 0) {
        *problem = message("options are 0x%x; bits 0x%x are unknown", static_cast<unsigned>(options),
                           static_cast<unsigned>(options & ~known));
        return false;
    }
    if ((options & kElementTypes) == kElementTypes) {
        *problem = message("options are 0x%x; uint8 and int8 both named", static_cast<unsigned>(options));
        return false;
    }
    return true;
}

bool quantization_accepted(int options, float scale, int zero_point, Message* problem) {
    if (!(scale > 0.0f) || std::isinf(scale)) {
        *problem = message("scale is %g; a finite value above 0 expected", static_cast<double>(scale));
        return false;
    }
    const ZeroPointRange range = zero_point_range(element_type(options));
    if (zero_point < range.lowest || zero_point > range.highest) {
        *problem = message("zero point is %d; %d to %d expected", zero_point, range.lowest, range.highest);
        return false;
    }
    return true;
}

bool shape_accepted(int anchors, int classes, Message* problem) {
    if (anchors < 1) {
        *problem = message("anchors is %d; at least 1 expected", anchors);
        return false;
    }
    if (classes < 1 || classes > original::kMaxClasses) {
        *problem = message("classes is %d; 1 to %d expected", classes, original::kMaxClasses);
        return false;
    }
    return true;
}

std::optional<OutputFormat> output_format(const FormatArguments& arguments, Message* problem) {
    if (!shape_accepted(arguments.anchors, arguments.classes, problem) ||
        !options_accepted(arguments.options, kKnownOptions, problem) ||
        !end_to_end_accepted(arguments.options, problem) || !extras_accepted(arguments, problem) ||
        !quantization_accepted(arguments.options, arguments.scale, arguments.zero_point, problem) ||
        !at_least_1("input width", arguments.input_width, problem) ||
        !at_least_1("input height", arguments.input_height, problem)) {
        return std::nullopt;
    }
    const int options = arguments.options;
    return OutputFormat{
        arguments.anchors,
        arguments.classes,
        has(options, FormatOption::kColumns) ? Layout::kColumns : Layout::kRows,
        !has(options, FormatOption::kWithoutObjectness) && !has(options, FormatOption::kEndToEnd),
        element_type(options),
        arguments.scale,
        arguments.zero_point,
        has(options, FormatOption::kBoxesInPixels) ? BoxUnits::kPixels : BoxUnits::kInput,
        arguments.input_width,
        arguments.input_height,
        has(options, FormatOption::kOwnArea) ? OverlapRule::kOwnArea : OverlapRule::kIou,
        has(options, FormatOption::kClassAgnostic) ? Grouping::kClassAgnostic : Grouping::kByClass,
        arguments.keypoints,
        arguments.keypoint_values,
        arguments.mask_coefficients,
        has(options, FormatOption::kEndToEnd),
    };
}

}  // namespace lumeno
