// Arbitrary bytes as an output format, thresholds and a tensor: the fast
// decoding of every format must give exactly the records of the literal one
// (each value converted, rearranged into float rows, decoded plainly), and
// suppression by the format's groups the kept positions of their reference,
// and the details of the kept detections (anchors, keypoints, masks of small
// prototypes that follow the tensor) theirs.
//
// The first bytes pick the format: options, anchors (1 to 64), classes (1 to
// 9), keypoints and mask coefficients, the scale (a table, or with bit 7 set
// the next four bytes as raw float bits, 1/255 when those are no valid
// scale), the zero point (within the type's range), input width and height
// (tables), the confidence threshold (a table, or raw float bits with bit 7
// set), the overlap threshold (a table). Then the tensor, padded with zeros
// to the format's size; with mask coefficients, then the prototypes' shape,
// type and quantization, and their values.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "decoding.h"
#include "details.h"
#include "fuzz_reader.h"
#include "literal_decoding.h"
#include "literal_nms.h"
#include "output_format.h"
#include "pipeline.h"
#include "prototypes.h"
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

// Equal bits, or both NaN: a NaN computed from two NaNs carries the payload
// of whichever operand the compiler put first, and payloads mean nothing.
bool same(float a, float b) {
    std::uint32_t a_bits = 0, b_bits = 0;
    std::memcpy(&a_bits, &a, sizeof a);
    std::memcpy(&b_bits, &b, sizeof b);
    return a_bits == b_bits || (std::isnan(a) && std::isnan(b));
}

bool same(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) { return same(x, y); });
}

bool same(const std::vector<bbox>& a, const std::vector<bbox>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const bbox& x, const bbox& y) {
               return same(x.x1, y.x1) && same(x.y1, y.y1) && same(x.x2, y.x2) && same(x.y2, y.y2) &&
                      same(x.score, y.score) && x.label == y.label;
           });
}

// Keypoints (none, or 1 to 3 of 2 or 3 values) and mask coefficients (0 to 3)
// from one byte.
void read_extras(Reader& reader, lumeno::FormatArguments& arguments) {
    const std::uint8_t extras = reader.byte();
    arguments.keypoints = extras % 4;
    arguments.keypoint_values = arguments.keypoints == 0 ? 0 : 2 + (extras >> 2) % 2;
    arguments.mask_coefficients = (extras >> 3) % 4;
}

// Prototypes of up to 6 x 6 cells, either channel order and any element type.
lumeno::PrototypeFormat read_prototypes(Reader& reader, const lumeno::OutputFormat& format) {
    const std::uint8_t shape = reader.byte();
    const auto type = static_cast<lumeno::ElementType>(shape % 3);
    return {format.mask_coefficients,
            (shape >> 2) % 6 + 1,
            (shape >> 5) % 6 + 1,
            (shape & 2) != 0 ? lumeno::Channels::kLast : lumeno::Channels::kFirst,
            type,
            type == lumeno::ElementType::kFloat32 ? 1.0f : scale(reader),
            zero_point(type, reader.byte())};
}

std::vector<unsigned char> read_bytes(Reader& reader, std::size_t count) {
    std::vector<unsigned char> bytes(count, 0);
    for (unsigned char& byte : bytes) {
        if (reader.left() == 0) break;
        byte = reader.byte();
    }
    return bytes;
}

// The details written for every kept detection, against their reference.
void check_details(const std::vector<unsigned char>& tensor, const lumeno::OutputFormat& format,
                   const lumeno::Candidates& candidates, float threshold, float overlap_threshold, Reader& reader) {
    const lumeno::KeptCandidates kept = lumeno::kept_candidates(candidates, format, overlap_threshold);
    std::optional<lumeno::Prototypes> prototypes;
    std::vector<unsigned char> prototype_bytes;
    if (format.mask_coefficients > 0) {
        const lumeno::PrototypeFormat prototype_format = read_prototypes(reader, format);
        prototype_bytes = read_bytes(reader, *prototype_format.bytes());
        prototypes = lumeno::Prototypes{prototype_bytes.data(), prototype_format};
    }
    const lumeno::LiteralDetails expected =
        lumeno::literal_details(tensor.data(), format, threshold, overlap_threshold,
                                prototypes ? prototype_bytes.data() : nullptr,
                                prototypes ? prototypes->format : lumeno::PrototypeFormat{});
    std::vector<int> anchors(kept.size());
    std::vector<float> keypoints(kept.size() * format.keypoint_floats());
    std::vector<unsigned char> masks(prototypes ? kept.size() * prototypes->format.cells() : 0);
    lumeno::write_details(kept, kept.size(), tensor.data(), format, prototypes,
                          {reinterpret_cast<unsigned char*>(anchors.data()),
                           reinterpret_cast<unsigned char*>(keypoints.data()), masks.data()});
    if (anchors != expected.anchors || masks != expected.masks || !same(keypoints, expected.keypoints)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader reader(data, size);
    int options = reader.byte() & lumeno::kKnownOptions;
    if ((options & static_cast<int>(lumeno::FormatOption::kUint8)) != 0) {
        options &= ~static_cast<int>(lumeno::FormatOption::kInt8);
    }
    // End-to-end rows are neither columns nor without objectness.
    if ((options & static_cast<int>(lumeno::FormatOption::kEndToEnd)) != 0) {
        options &= ~(static_cast<int>(lumeno::FormatOption::kColumns) |
                     static_cast<int>(lumeno::FormatOption::kWithoutObjectness));
    }
    lumeno::FormatArguments arguments{reader.byte() % 64 + 1, reader.byte() % 9 + 1, options, 1.0f, 0, 640, 640};
    read_extras(reader, arguments);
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

    const std::vector<unsigned char> tensor = read_bytes(reader, *format->bytes());
    const std::vector<bbox> expected = lumeno::literal_format_candidates(
        lumeno::literal_float_rows(tensor.data(), *format), *format, threshold);
    lumeno::Candidates actual;
    lumeno::decode(&actual, tensor.data(), *format, threshold);
    const std::vector<bbox>& records = actual.records;
    if (!same(records, expected)) {
        std::abort();
    }
    if (lumeno::kept_in_groups(records, format->classes, overlap_threshold, format->overlap_rule, format->grouping) !=
        lumeno::literal_kept_in_groups(expected, format->classes, overlap_threshold, format->overlap_rule,
                                       format->grouping)) {
        std::abort();
    }
    check_details(tensor, *format, actual, threshold, overlap_threshold, reader);
    return 0;
}
