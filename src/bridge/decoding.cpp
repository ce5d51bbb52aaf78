// Anchors are taken in blocks: a cheap pass over a block marks the anchors
// that may be accepted, reading only objectness values, or, without
// objectness, every class score with a test that vectorises; then the marked
// ones are judged exactly by the rule in acceptance.h. The mark never drops
// an anchor the rule accepts, so the records are the rule's.
#include "decoding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "acceptance.h"

namespace lumeno {

namespace {

using layout::kBoxValues;
using layout::kObjectness;

constexpr std::size_t kBlock = 64;
using Marks = std::array<unsigned char, kBlock>;

// Native-order float32 values at any alignment.
class Float32Values {
public:
    Float32Values(const unsigned char* bytes, float threshold) : bytes_(bytes), threshold_(threshold) {}
    float operator()(std::size_t index) const { return float32_at(bytes_, index); }
    // True for every value that passes objectness_passes or best_score_passes.
    bool may_pass(std::size_t index) const { return (*this)(index) >= threshold_; }

private:
    const unsigned char* bytes_;
    float threshold_;
};

// uint8 or int8 values, each (float) (q - zero point) * scale.
class QuantizedValues {
public:
    QuantizedValues(const unsigned char* bytes, const OutputFormat& format, float threshold)
        : bytes_(bytes),
          flip_(format.type == ElementType::kInt8 ? 0x80 : 0),
          values_(format.type, format.scale, format.zero_point) {
        // The smallest key whose value passes, 256 when none does. A value
        // that passes has a key at least this by the definition of a minimum,
        // so testing keys drops none that pass. And since a positive scale
        // makes the converted value never fall as q rises, every key from
        // this one on passes too: the integer test is the float test.
        key_min_ = 256;
        for (int key = 255; key >= 0; --key) {
            if (best_score_passes(values_[static_cast<unsigned char>(key ^ flip_)], threshold)) {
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
    ByteValues values_;
    int key_min_;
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

// With objectness the mark is the objectness test itself, made on the
// stored value: a byte compare for quantized tensors.
template <typename Values, typename Positions>
void mark_block(const Values& values, const Positions& positions, const OutputFormat& format, std::size_t first,
                std::size_t count, Marks& marks) {
    if (!format.objectness) {
        mark_any_score(values, positions, format, first, count, marks);
        return;
    }
    for (std::size_t j = 0; j < count; ++j) {
        marks[j] = values.may_pass(positions.at(first + j, kObjectness)) ? 1 : 0;
    }
}

// An accepted anchor: its index, its verdict and its box in pixels (centre
// x, centre y, width, height).
struct Accepted {
    std::size_t anchor;
    Verdict verdict;
    std::array<float, kBoxValues> box;
};

template <typename Values, typename Positions, typename Accept>
void judge_anchor(const Values& values, const Positions& positions, const OutputFormat& format, float threshold,
                  std::size_t anchor, const Accept& accept) {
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
    Accepted accepted{anchor, verdict, {}};
    for (std::size_t i = 0; i < kBoxValues; ++i) {
        accepted.box[i] = values(positions.at(anchor, i));
    }
    if (format.units == BoxUnits::kInput) {
        const auto width = static_cast<float>(format.input_width);
        const auto height = static_cast<float>(format.input_height);
        accepted.box[0] *= width;
        accepted.box[1] *= height;
        accepted.box[2] *= width;
        accepted.box[3] *= height;
    }
    accept(accepted);
}

template <typename Values, typename Positions, typename Accept>
void walk_anchors(const Values& values, const Positions& positions, const OutputFormat& format, float threshold,
                  const Accept& accept) {
    const auto anchors = static_cast<std::size_t>(format.anchors);
    Marks marks{};
    for (std::size_t first = 0; first < anchors; first += kBlock) {
        const std::size_t count = std::min(kBlock, anchors - first);
        mark_block(values, positions, format, first, count, marks);
        for (std::size_t j = 0; j < count; ++j) {
            if (marks[j] != 0) {
                judge_anchor(values, positions, format, threshold, first + j, accept);
            }
        }
    }
}

// The walk for the format's layout and element type; `accept` is called once
// for each accepted anchor, in anchor order.
template <typename Accept>
void walk(const unsigned char* tensor, const OutputFormat& format, float threshold, const Accept& accept) {
    const auto run = [&](const auto& values) {
        if (format.layout == Layout::kColumns) {
            walk_anchors(values, ColumnPositions{static_cast<std::size_t>(format.anchors)}, format, threshold, accept);
        } else {
            walk_anchors(values, RowPositions{format.values_per_anchor()}, format, threshold, accept);
        }
    };
    if (format.type == ElementType::kFloat32) {
        run(Float32Values(tensor, threshold));
    } else {
        run(QuantizedValues(tensor, format, threshold));
    }
}

// Assigned into the vector, not pushed: a pushed copy would have GCC store
// score and label apart and load them back as one word, a stall on every
// accepted anchor.
void append(std::vector<bbox>* output, const Accepted& accepted, Convention convention) {
    const bbox box = corners(accepted.box[0], accepted.box[1], accepted.box[2], accepted.box[3], accepted.verdict);
    output->emplace_back() =
        convention == Convention::kClassShift ? shifted(box, layout::class_shift(accepted.verdict.label)) : box;
}

}  // namespace

void decode(Candidates* output, const unsigned char* tensor, const OutputFormat& format, float threshold) {
    walk(tensor, format, threshold, [&](const Accepted& accepted) {
        append(&output->records, accepted, format.convention);
        output->anchors.push_back(static_cast<int>(accepted.anchor));
    });
}

void decode_scaling_in_place(std::vector<bbox>* output, unsigned char* tensor, const OutputFormat& format,
                             float threshold) {
    std::size_t count = 0;
    walk(tensor, format, threshold, [&count](const Accepted&) { ++count; });
    output->reserve(output->size() + count);
    const std::size_t row_bytes = format.values_per_anchor() * sizeof(float);
    walk(tensor, format, threshold, [&](const Accepted& accepted) {
        std::memcpy(tensor + accepted.anchor * row_bytes, accepted.box.data(), sizeof accepted.box);
        append(output, accepted, format.convention);
    });
}

}  // namespace lumeno
