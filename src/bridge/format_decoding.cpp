// Anchors are taken in blocks: a cheap pass over a block marks the anchors
// that may be accepted, reading only objectness values, or, without
// objectness, every class score with a test that vectorises; then the marked
// ones are judged exactly by the rule in acceptance.h. The mark never drops
// an anchor the rule accepts, so the records are the rule's.
#include "format_decoding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "acceptance.h"

namespace lumeno {

namespace {

using layout::kObjectness;

constexpr std::size_t kBlock = 64;
using Marks = std::array<unsigned char, kBlock>;

// Native-order float32 values at any alignment.
class Float32Values {
public:
    Float32Values(const unsigned char* bytes, float threshold) : bytes_(bytes), threshold_(threshold) {}
    float operator()(std::size_t index) const {
        float value;
        std::memcpy(&value, bytes_ + index * sizeof value, sizeof value);
        return value;
    }
    // True for every class score that passes best_score_passes.
    bool may_pass(std::size_t index) const { return (*this)(index) >= threshold_; }

private:
    const unsigned char* bytes_;
    float threshold_;
};

// uint8 or int8 values, each (float) (q - zero point) * scale, looked up in a
// table of all 256 so that the conversion is the same single multiply.
class QuantizedValues {
public:
    QuantizedValues(const unsigned char* bytes, const OutputFormat& format, float threshold)
        : bytes_(bytes), flip_(format.type == ElementType::kInt8 ? 0x80 : 0) {
        for (int byte = 0; byte < 256; ++byte) {
            const int q = format.type == ElementType::kInt8 ? static_cast<int>(static_cast<signed char>(byte)) : byte;
            values_[static_cast<std::size_t>(byte)] = static_cast<float>(q - format.zero_point) * format.scale;
        }
        // The smallest key whose value passes, 256 when none does. A value
        // that passes has a key at least this by the definition of a minimum,
        // so testing keys drops none that pass. (The conversion rises with q,
        // so keys this or above mostly pass too, and the test is tight.)
        key_min_ = 256;
        for (int key = 255; key >= 0; --key) {
            if (best_score_passes(values_[static_cast<std::size_t>(key ^ flip_)], threshold)) {
                key_min_ = key;
            }
        }
    }
    float operator()(std::size_t index) const { return values_[bytes_[index]]; }
    // The key orders q: the byte itself for uint8, its sign bit flipped for int8.
    bool may_pass(std::size_t index) const { return (bytes_[index] ^ flip_) >= key_min_; }

private:
    const unsigned char* bytes_;
    int flip_;
    int key_min_;
    std::array<float, 256> values_;
};

struct RowPositions {
    std::size_t values_per_anchor;
    std::size_t at(std::size_t anchor, std::size_t value) const { return anchor * values_per_anchor + value; }
};

struct ColumnPositions {
    std::size_t anchors;
    std::size_t at(std::size_t anchor, std::size_t value) const { return value * anchors + anchor; }
};

// Without objectness: anchor after anchor, each over its contiguous scores.
template <typename Values>
void mark_any_score(const Values& values, const RowPositions& positions, const OutputFormat& format,
                    std::size_t first, std::size_t count, Marks& marks) {
    const auto classes = static_cast<std::size_t>(format.classes);
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t scores = positions.at(first + j, format.first_class_score());
        unsigned char any = 0;
        for (std::size_t k = 0; k < classes; ++k) {
            any |= values.may_pass(scores + k) ? 1 : 0;
        }
        marks[j] = any;
    }
}

// Without objectness: class after class, each over the block's contiguous anchors.
template <typename Values>
void mark_any_score(const Values& values, const ColumnPositions& positions, const OutputFormat& format,
                    std::size_t first, std::size_t count, Marks& marks) {
    std::fill(marks.begin(), marks.end(), 0);
    for (std::size_t k = 0; k < static_cast<std::size_t>(format.classes); ++k) {
        const std::size_t scores = positions.at(first, format.first_class_score() + k);
        for (std::size_t j = 0; j < count; ++j) {
            marks[j] |= values.may_pass(scores + j) ? 1 : 0;
        }
    }
}

template <typename Values, typename Positions>
void mark_block(const Values& values, const Positions& positions, const OutputFormat& format, float threshold,
                std::size_t first, std::size_t count, Marks& marks) {
    if (!format.objectness) {
        mark_any_score(values, positions, format, first, count, marks);
        return;
    }
    for (std::size_t j = 0; j < count; ++j) {
        marks[j] = objectness_passes(values(positions.at(first + j, kObjectness)), threshold) ? 1 : 0;
    }
}

template <typename Values, typename Positions>
void decode_anchor(std::vector<bbox>* output, const Values& values, const Positions& positions,
                   const OutputFormat& format, float threshold, std::size_t anchor) {
    const std::size_t first_score = format.first_class_score();
    const auto score_of = [&](int k) {
        return values(positions.at(anchor, first_score + static_cast<std::size_t>(k)));
    };
    const Verdict verdict =
        format.objectness ? judge(values(positions.at(anchor, kObjectness)), score_of, format.classes, threshold)
                          : judge_without_objectness(score_of, format.classes, threshold);
    if (!verdict.accepted) {
        return;
    }
    float box[layout::kBoxValues];
    for (std::size_t i = 0; i < layout::kBoxValues; ++i) {
        box[i] = values(positions.at(anchor, i));
    }
    if (format.units == BoxUnits::kInput) {
        const auto width = static_cast<float>(format.input_width);
        const auto height = static_cast<float>(format.input_height);
        box[0] *= width;
        box[1] *= height;
        box[2] *= width;
        box[3] *= height;
    }
    output->emplace_back() =
        corners(box[0], box[1], box[2], box[3], verdict, layout::group_shift(verdict.label, format.grouping));
}

template <typename Values, typename Positions>
void decode_anchors(std::vector<bbox>* output, const Values& values, const Positions& positions,
                    const OutputFormat& format, float threshold) {
    const auto anchors = static_cast<std::size_t>(format.anchors);
    Marks marks{};
    for (std::size_t first = 0; first < anchors; first += kBlock) {
        const std::size_t count = std::min(kBlock, anchors - first);
        mark_block(values, positions, format, threshold, first, count, marks);
        for (std::size_t j = 0; j < count; ++j) {
            if (marks[j] != 0) {
                decode_anchor(output, values, positions, format, threshold, first + j);
            }
        }
    }
}

template <typename Values>
void decode_values(std::vector<bbox>* output, const Values& values, const OutputFormat& format, float threshold) {
    if (format.layout == Layout::kColumns) {
        decode_anchors(output, values, ColumnPositions{static_cast<std::size_t>(format.anchors)}, format, threshold);
    } else {
        decode_anchors(output, values, RowPositions{format.values_per_anchor()}, format, threshold);
    }
}

}  // namespace

void decode_formatted(std::vector<bbox>* output, const unsigned char* tensor, const OutputFormat& format,
                      float threshold) {
    if (format.type == ElementType::kFloat32) {
        decode_values(output, Float32Values(tensor, threshold), format, threshold);
    } else {
        decode_values(output, QuantizedValues(tensor, format, threshold), format, threshold);
    }
}

}  // namespace lumeno
