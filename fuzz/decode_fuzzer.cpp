// Arbitrary bytes as an output format, thresholds and a tensor: the fast
// decoding of every format must give exactly the records of the literal one
// (each value converted, rearranged into float rows, decoded plainly), and
// suppression by the format's groups the kept positions of their reference.
//
// Bytes 0 to 8 pick the format: options, anchors (1 to 64), classes (1 to
// 9), the scale (a table, or with bit 7 set the next four bytes as raw float
// bits, 1/255 when those are no valid scale), the zero point (within the
// type's range), input width and height (tables), the confidence threshold
// (a table, or raw float bits with bit 7 set), the overlap threshold (a
// table). The rest is the tensor, padded
// with zeros to the format's size.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "decoding.h"
#include "fuzz_reader.h"
#include "literal_decoding.h"
#include "literal_nms.h"
#include "output_format.h"
#include "suppress.h"

namespace {

using lumeno_fuzz::Reader;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

constexpr std::array<float, 8> kScales = {1.0f / 255, 1.0f / 256, 0.5f, 2.5f, 1e-45f, 1e-30f, 3e38f, 1.0f};
constexpr std::array<int, 8> kInputSizes = {640, 384, 1, 7679, 320, 416, 2, 1000};
constexpr std::array<float, 16> kThresholds = {0.0f, -0.0f, 0.25f, 0.5f, 1.0f, kNaN, kInf, -kInf,
                                               0.1f, 0.45f, -0.5f, 2.0f, 1e-7f, 0.75f, 0.9f, 0.3f};

int zero_point(lumeno::ElementType type, std::uint8_t b) {
    switch (type) {
        case lumeno::ElementType::kUint8:
            return b;
        case lumeno::ElementType::kInt8:
            return static_cast<int>(b) - 128;
        case lumeno::ElementType::kFloat32:
            break;
    }
    return 0;
}

float scale(Reader& reader) {
    const std::uint8_t choice = reader.byte();
    if ((choice & 0x80) == 0) {
        return kScales[choice % kScales.size()];
    }
    const float raw = reader.raw_float();
    return raw > 0.0f && std::isfinite(raw) ? raw : 1.0f / 255;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader reader(data, size);
    int options = reader.byte() & lumeno::kKnownOptions;
    if ((options & static_cast<int>(lumeno::FormatOption::kUint8)) != 0) {
        options &= ~static_cast<int>(lumeno::FormatOption::kInt8);
    }
    lumeno::FormatArguments arguments{reader.byte() % 64 + 1, reader.byte() % 9 + 1, options, 1.0f, 0, 640, 640};
    if (lumeno::has(options, lumeno::FormatOption::kUint8) || lumeno::has(options, lumeno::FormatOption::kInt8)) {
        arguments.scale = scale(reader);
        arguments.zero_point = zero_point(lumeno::has(options, lumeno::FormatOption::kUint8)
                                              ? lumeno::ElementType::kUint8
                                              : lumeno::ElementType::kInt8,
                                          reader.byte());
    }
    arguments.input_width = kInputSizes[reader.byte() % kInputSizes.size()];
    arguments.input_height = kInputSizes[reader.byte() % kInputSizes.size()];
    const std::uint8_t threshold_choice = reader.byte();
    const float threshold =
        (threshold_choice & 0x80) != 0 ? reader.raw_float() : kThresholds[threshold_choice % kThresholds.size()];
    const float overlap_threshold = kThresholds[reader.byte() % kThresholds.size()];
    lumeno::Message problem;
    const std::optional<lumeno::OutputFormat> format = lumeno::output_format(arguments, &problem);
    if (!format) {
        std::abort();
    }

    std::vector<unsigned char> tensor(*format->bytes(), 0);
    for (unsigned char& byte : tensor) {
        if (reader.left() == 0) break;
        byte = reader.byte();
    }
    const std::vector<bbox> expected = lumeno::literal_format_candidates(
        lumeno::literal_float_rows(tensor.data(), *format), *format, threshold);
    std::vector<bbox> actual;
    lumeno::decode(&actual, tensor.data(), *format, threshold);
    if (actual.size() != expected.size() ||
        (!actual.empty() && std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(bbox)) != 0)) {
        std::abort();
    }
    if (lumeno::kept_in_groups(actual, format->classes, overlap_threshold, format->overlap_rule, format->grouping) !=
        lumeno::literal_kept_in_groups(expected, format->classes, overlap_threshold, format->overlap_rule,
                                       format->grouping)) {
        std::abort();
    }
    return 0;
}
