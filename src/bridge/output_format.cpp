// The checks OutputFormat.java makes, made again: the native method can be
// reached by reflection with any arguments.
#include "output_format.h"

#include <cmath>

namespace lumeno {

namespace {

// Turns the raw numbers of a format into an OutputFormat, or refuses them with a message about the
// first bad value. The checks run in the order shape, options, quantization, input size and stop
// at the first failure. That order matters: the zero point's range depends on the element type,
// which is clear only once the options are known not to name two types. Unpacking starts after the
// last check has passed.
constexpr int kElementTypes = static_cast<int>(FormatOption::kUint8) | static_cast<int>(FormatOption::kInt8);

// Both ends are accepted values.
struct ZeroPointRange {
    int lowest;
    int highest;
};

// A float32 tensor has no zero point: OutputFormat sends 0.
constexpr ZeroPointRange zero_point_range(ElementType type) {
    // Float32 leaves the switch for the {0, 0} below, which makes 0 its only accepted zero point.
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

// With both type bits set uint8 would win, so options_accepted has to run first.
ElementType element_type(int options) {
    if (has(options, FormatOption::kUint8)) {
        return ElementType::kUint8;
    }
    return has(options, FormatOption::kInt8) ? ElementType::kInt8 : ElementType::kFloat32;
}

bool input_size_accepted(const char* name, int size, Message* problem) {
    if (size < 1) {
        *problem = message("input %s is %d; at least 1 expected", name, size);
        return false;
    }
    return true;
}

bool options_accepted(int options, Message* problem) {
    // Options of 130 (0x82) are refused with 0x80 reported, as 127 covers only the seven lowest
    // bits. A negative word fails here too.
    if ((options & ~kKnownOptions) != 0) {
        *problem = message("options are 0x%x; bits 0x%x are unknown", static_cast<unsigned>(options),
                           static_cast<unsigned>(options & ~kKnownOptions));
        return false;
    }
    // Either bit alone passes; 4 | 8 = 12 is refused.
    if ((options & kElementTypes) == kElementTypes) {
        *problem = message("options are 0x%x; uint8 and int8 both named", static_cast<unsigned>(options));
        return false;
    }
    return true;
}


bool quantization_accepted(const FormatArguments& arguments, Message* problem) {
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with 0 and negative scales.
    if (!(arguments.scale > 0.0f) || std::isinf(arguments.scale)) {
        *problem = message("scale is %g; a finite value above 0 expected", static_cast<double>(arguments.scale));
        return false;
    }
    // A zero point of -5 passes for int8 and is refused for uint8.
    const ZeroPointRange range = zero_point_range(element_type(arguments.options));
    if (arguments.zero_point < range.lowest || arguments.zero_point > range.highest) {
        *problem = message("zero point is %d; %d to %d expected", arguments.zero_point, range.lowest, range.highest);
        return false;
    }
    return true;
}

}  // namespace

bool shape_accepted(int anchors, int classes, Message* problem) {
    if (anchors < 1) {
        *problem = message("anchors is %d; at least 1 expected", anchors);
        return false;
    }
    if (classes < 1 || classes > layout::kMaxClasses) {
        *problem = message("classes is %d; 1 to %d expected", classes, layout::kMaxClasses);
        return false;
    }
    return true;
}

std::optional<OutputFormat> output_format(const FormatArguments& arguments, Message* problem) {
    if (!shape_accepted(arguments.anchors, arguments.classes, problem) ||
        !options_accepted(arguments.options, problem) || !quantization_accepted(arguments, problem) ||
        !input_size_accepted("width", arguments.input_width, problem) ||
        !input_size_accepted("height", arguments.input_height, problem)) {
        return std::nullopt;
    }
    const int options = arguments.options;
    // Filled by position, so the order must follow the fields of OutputFormat. Options of 0 give
    // rows with an objectness, float32 values, boxes in input units, the IoU rule and grouping by
    // class.
    return OutputFormat{
        arguments.anchors,
        arguments.classes,
        has(options, FormatOption::kColumns) ? Layout::kColumns : Layout::kRows,
        !has(options, FormatOption::kWithoutObjectness),
        element_type(options),
        arguments.scale,
        arguments.zero_point,
        has(options, FormatOption::kBoxesInPixels) ? BoxUnits::kPixels : BoxUnits::kInput,
        arguments.input_width,
        arguments.input_height,
        has(options, FormatOption::kOwnArea) ? OverlapRule::kOwnArea : OverlapRule::kIou,
        has(options, FormatOption::kClassAgnostic) ? Grouping::kClassAgnostic : Grouping::kByClass,
        Convention::kExact,
    };
}

}  // namespace lumeno
