// The checks PrototypeFormat.java makes, made again: the native method can be
// reached by reflection with any arguments.
#include "prototypes.h"

namespace lumeno {

namespace {

// The element bits are those of OutputFormat's options word.
static_assert(static_cast<int>(PrototypeOption::kUint8) == static_cast<int>(FormatOption::kUint8) &&
                  static_cast<int>(PrototypeOption::kInt8) == static_cast<int>(FormatOption::kInt8),
              "one meaning for the element bits");
constexpr int kKnownPrototypeOptions = static_cast<int>(PrototypeOption::kChannelsLast) |
                                       static_cast<int>(PrototypeOption::kUint8) |
                                       static_cast<int>(PrototypeOption::kInt8);

}  // namespace

std::optional<PrototypeFormat> prototype_format(const PrototypeArguments& arguments, const OutputFormat& format,
                                                Message* problem) {
    if (!at_least_1("prototypes", arguments.count, problem) ||
        !at_least_1("prototype height", arguments.height, problem) ||
        !at_least_1("prototype width", arguments.width, problem) ||
        !options_accepted(arguments.options, kKnownPrototypeOptions, problem) ||
        !quantization_accepted(arguments.options, arguments.scale, arguments.zero_point, problem)) {
        return std::nullopt;
    }
    if (arguments.count != format.mask_coefficients) {
        *problem = message("the format has %d mask coefficients; the prototypes are %d", format.mask_coefficients,
                           arguments.count);
        return std::nullopt;
    }
    return PrototypeFormat{
        arguments.count,
        arguments.height,
        arguments.width,
        (arguments.options & static_cast<int>(PrototypeOption::kChannelsLast)) != 0 ? Channels::kLast
                                                                                     : Channels::kFirst,
        element_type(arguments.options),
        arguments.scale,
        arguments.zero_point,
    };
}

}  // namespace lumeno
