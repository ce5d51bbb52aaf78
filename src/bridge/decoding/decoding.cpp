// Anchors are taken in blocks: a cheap pass over a block marks the anchors
// that may be accepted, reading only objectness values, or, without
// objectness, every class score with a test that vectorises; then the marked
// ones are judged exactly by the rule in acceptance.h. The mark never drops
// an anchor the rule accepts, so the records are the rule's.
#include "decoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "acceptance.h"
#include "original_geometry.h"

namespace lumeno {

namespace {

using anchor_row::kBoxValues;
using anchor_row::kObjectness;

// Wide enough that a value-major class's run in a block (256 to 1024 bytes)
// streams, narrow enough that the block's scores are still in the first-level
// cache when its marked anchors are judged.
constexpr std::size_t kBlock = 256;
using Marks = std::array<unsigned char, kBlock>;

// Native-order float32 values at any alignment.
class Float32Values {
public:
    Float32Values(const unsigned char* bytes, float threshold) : bytes_(bytes), threshold_(threshold) {}
    float operator()(std::size_t index) const { return float32_at(bytes_, index); }
    // True for every value that passes objectness_passes or best_score_passes.
    bool may_pass(std::size_t index) const { return rank_may_pass(rank(index)); }
    // Whether may_pass can be true at all; a NaN threshold fails it anyway.
    static bool any_may_pass() { return true; }

    // Values in an order where a higher one is at least as likely to pass:
    // the value itself. std::max(highest, NaN) keeps highest, as a NaN never
    // passes; an anchor of NaNs alone keeps the lowest rank, which passes a
    // threshold of -infinity: one mark more, and the judging refuses it.
    using Rank = float;
    static constexpr float kLowestRank = -std::numeric_limits<float>::infinity();
    float rank(std::size_t index) const { return (*this)(index); }
    bool rank_may_pass(float rank) const { return rank >= threshold_; }
    // Every higher rank is a higher value.
    static bool ranks_order_values() { return true; }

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
        int key_min = 256;
        for (int key = 255; key >= 0; --key) {
            if (best_score_passes(value_of_key(key), threshold)) {
                key_min = key;
            }
        }
        // A byte, so that a mark compares bytes: when no key passes, no
        // anchor passes, and the walk reads none.
        any_may_pass_ = key_min < 256;
        key_min_ = static_cast<unsigned char>(std::min(key_min, 255));
        // A scale so small that values underflow, or so large that they
        // overflow, gives two keys one value; otherwise every higher key has
        // a higher value.
        keys_rank_values_ = true;
        for (int key = 1; key < 256; ++key) {
            keys_rank_values_ = keys_rank_values_ && value_of_key(key) > value_of_key(key - 1);
        }
    }
    float operator()(std::size_t index) const { return values_[bytes_[index]]; }
    // Only when any_may_pass().
    bool may_pass(std::size_t index) const { return rank_may_pass(rank(index)); }
    bool any_may_pass() const { return any_may_pass_; }

    // The key, which orders q: the byte itself for uint8, its sign bit
    // flipped for int8.
    using Rank = unsigned char;
    static constexpr unsigned char kLowestRank = 0;
    unsigned char rank(std::size_t index) const { return static_cast<unsigned char>(bytes_[index] ^ flip_); }
    bool rank_may_pass(unsigned char key) const { return key >= key_min_; }

    // Whether the first of some values with the highest key is also the first
    // with the highest value, as best_class takes it.
    bool keys_rank_values() const { return keys_rank_values_; }
    bool ranks_order_values() const { return keys_rank_values_; }

    // Of `count` values stored one after another from `index`, the position
    // of the first with the highest key, counted from `index`: the highest
    // key in a loop that vectorises, then its first byte.
    int first_highest(std::size_t index, std::size_t count) const {
        const unsigned char* const stored = bytes_ + index;
        unsigned char highest = 0;
        for (std::size_t k = 0; k < count; ++k) {
            highest = std::max(highest, static_cast<unsigned char>(stored[k] ^ flip_));
        }
        const void* const first = std::memchr(stored, highest ^ flip_, count);
        return static_cast<int>(static_cast<const unsigned char*>(first) - stored);
    }

private:
    float value_of_key(int key) const { return values_[static_cast<unsigned char>(key ^ flip_)]; }

    const unsigned char* bytes_;
    unsigned char flip_;
    ByteValues values_;
    unsigned char key_min_;
    bool any_may_pass_;
    bool keys_rank_values_;
};

struct RowPositions {
    std::size_t values_per_anchor;
    std::size_t at(std::size_t anchor, std::size_t value) const { return anchor * values_per_anchor + value; }
};

struct ColumnPositions {
    std::size_t anchors;
    std::size_t at(std::size_t anchor, std::size_t value) const { return value * anchors + anchor; }
};

// Each mark function fills a local array and copies it out at the end: a
// byte stored into the caller's array could change `values` for all the
// compiler knows, so that every value would be read through a reloaded
// pointer and no loop would vectorise.

// Without objectness: anchor after anchor, each over its contiguous scores.
template <typename Values>
void mark_any_score(const Values& values, const RowPositions& positions, const OutputFormat& format,
                    std::size_t first, std::size_t count, Marks& marks) {
    const auto classes = static_cast<std::size_t>(format.classes);
    Marks local{};
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t scores = positions.at(first + j, format.first_class_score());
        unsigned char any = 0;
        for (std::size_t k = 0; k < classes; ++k) {
            any |= values.may_pass(scores + k) ? 1 : 0;
        }
        local[j] = any;
    }
    marks = local;
}

// Without objectness: class after class, each over the block's contiguous
// anchors, the highest rank of each anchor kept; then one test an anchor.
template <typename Values>
using Highest = std::array<typename Values::Rank, kBlock>;

template <typename Values>
void mark_any_score(const Values& values, const ColumnPositions& positions, const OutputFormat& format,
                    std::size_t first, std::size_t count, Marks& marks, Highest<Values>& highest) {
    Highest<Values> local_highest;
    local_highest.fill(Values::kLowestRank);
    for (std::size_t k = 0; k < static_cast<std::size_t>(format.classes); ++k) {
        const std::size_t scores = positions.at(first, format.first_class_score() + k);
        for (std::size_t j = 0; j < count; ++j) {
            local_highest[j] = std::max(local_highest[j], values.rank(scores + j));
        }
    }
    Marks local{};
    for (std::size_t j = 0; j < count; ++j) {
        local[j] = values.rank_may_pass(local_highest[j]) ? 1 : 0;
    }
    marks = local;
    highest = local_highest;
}

template <typename Values>
void mark_any_score(const Values& values, const ColumnPositions& positions, const OutputFormat& format,
                    std::size_t first, std::size_t count, Marks& marks) {
    Highest<Values> highest;
    mark_any_score(values, positions, format, first, count, marks, highest);
}

// With objectness the mark is the objectness test itself, made on the
// stored value: a byte compare for quantized tensors.
template <typename Values, typename Positions>
void mark_objectness(const Values& values, const Positions& positions, std::size_t first, std::size_t count,
                     Marks& marks) {
    Marks local{};
    for (std::size_t j = 0; j < count; ++j) {
        local[j] = values.may_pass(positions.at(first + j, kObjectness)) ? 1 : 0;
    }
    marks = local;
}

// Marks past `count` are 0. An end-to-end row's score stands where an
// objectness would.
template <typename Values, typename Positions>
void mark_block(const Values& values, const Positions& positions, const OutputFormat& format, std::size_t first,
                std::size_t count, Marks& marks) {
    if (format.objectness || format.end_to_end) {
        mark_objectness(values, positions, first, count, marks);
    } else {
        mark_any_score(values, positions, format, first, count, marks);
    }
}

// An accepted anchor: its index, its verdict and its box in pixels (centre
// x, centre y, width, height; an end-to-end row's corners).
struct Accepted {
    std::size_t anchor;
    Verdict verdict;
    std::array<float, kBoxValues> box;
};

// The rule's verdict on an anchor, judged on `classes` class scores from
// class `first_class` on; the label counts from class 0. Inlined, as is
// verdict_of: returned from a call, GCC stores a verdict's flag and label
// apart and loads them back as one word, a stall on every anchor judged.
template <typename Values, typename Positions>
__attribute__((always_inline)) inline Verdict judged(const Values& values, const Positions& positions,
                                                     const OutputFormat& format, const Selection& selection,
                                                     std::size_t anchor, int first_class, int classes) {
    const std::size_t first_score = format.first_class_score() + static_cast<std::size_t>(first_class);
    const auto score_of = [&](int k) {
        return values(positions.at(anchor, first_score + static_cast<std::size_t>(k)));
    };
    Verdict verdict = format.objectness
                          ? judge(values(positions.at(anchor, kObjectness)), score_of, classes, selection)
                          : judge_without_objectness(score_of, classes, selection);
    verdict.label += first_class;
    return verdict;
}

template <typename Values, typename Positions>
__attribute__((always_inline)) inline Verdict verdict_of(const Values& values, const Positions& positions,
                                                         const OutputFormat& format, const Selection& selection,
                                                         std::size_t anchor) {
    return judged(values, positions, format, selection, anchor, 0, format.classes);
}

// Quantized rows hold an anchor's scores as adjacent bytes: the best class is
// found on them without converting one, and judged alone. When the objectness
// is a plain byte test, the mark has already passed it. The first largest
// product may lie before the first largest score, so products see them all.
__attribute__((always_inline)) inline Verdict verdict_of(const QuantizedValues& values,
                                                         const RowPositions& positions, const OutputFormat& format,
                                                         const Selection& selection, std::size_t anchor) {
    if (!values.keys_rank_values() || (selection.best_class_of_products && format.objectness)) {
        return judged(values, positions, format, selection, anchor, 0, format.classes);
    }
    const int best = values.first_highest(positions.at(anchor, format.first_class_score()),
                                          static_cast<std::size_t>(format.classes));
    return judged(values, positions, format, selection, anchor, best, 1);
}

// The four box values in pixels.
template <typename Values, typename Positions>
std::array<float, kBoxValues> box_of(const Values& values, const Positions& positions, const OutputFormat& format,
                                     std::size_t anchor) {
    std::array<float, kBoxValues> box;
    for (std::size_t i = 0; i < kBoxValues; ++i) {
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
    return box;
}

// Multi-label: one candidate for each class whose score passes, in class
// order, the box read once.
template <typename Values, typename Positions, typename Accept>
void judge_each_class(const Values& values, const Positions& positions, const OutputFormat& format,
                      const Selection& selection, std::size_t anchor, const Accept& accept) {
    const float objectness = format.objectness ? values(positions.at(anchor, kObjectness)) : 1.0f;
    if (format.objectness && !objectness_passes(objectness, selection.bound)) {
        return;
    }
    Accepted accepted{anchor, {}, {}};
    bool box_read = false;
    for (int k = 0; k < format.classes; ++k) {
        const float score = values(positions.at(anchor, format.first_class_score() + static_cast<std::size_t>(k)));
        accepted.verdict = class_verdict(format.objectness, objectness, score, k, selection);
        if (!accepted.verdict.accepted) {
            continue;
        }
        if (!box_read) {
            accepted.box = box_of(values, positions, format, anchor);
            box_read = true;
        }
        accept(accepted);
    }
}

// An end-to-end row passes on its score; its class must be a whole number
// below `classes`, or the row is none the network meant (a NaN fails too).
template <typename Values, typename Positions>
Verdict end_to_end_verdict(const Values& values, const Positions& positions, const OutputFormat& format,
                           const Selection& selection, std::size_t anchor) {
    const float score = values(positions.at(anchor, kEndToEndScore));
    const float label = values(positions.at(anchor, kEndToEndClass));
    const bool known = label >= 0.0f && label < static_cast<float>(format.classes) && label == std::floor(label);
    return {known && best_score_passes(score, selection.bound), known ? static_cast<int>(label) : 0, score};
}

template <typename Values, typename Positions, typename Accept>
void judge_anchor(const Values& values, const Positions& positions, const OutputFormat& format,
                  const Selection& selection, std::size_t anchor, const Accept& accept) {
    if (selection.multi_label && !format.end_to_end) {
        judge_each_class(values, positions, format, selection, anchor, accept);
        return;
    }
    const Verdict verdict = format.end_to_end ? end_to_end_verdict(values, positions, format, selection, anchor)
                                              : verdict_of(values, positions, format, selection, anchor);
    if (verdict.accepted) {
        accept(Accepted{anchor, verdict, box_of(values, positions, format, anchor)});
    }
}

// Calls `judge(j)` for every nonzero mark of the first `count`; marks past
// them are 0. Most marks are 0: eight of them are skipped with one test.
template <typename Judge>
void for_each_marked(const Marks& marks, std::size_t count, const Judge& judge) {
    for (std::size_t eight = 0; eight < count; eight += 8) {
        std::uint64_t word;
        std::memcpy(&word, marks.data() + eight, sizeof word);
        if (word == 0) {
            continue;
        }
        for (std::size_t j = eight; j < eight + 8; ++j) {
            if (marks[j] != 0) {
                judge(j);
            }
        }
    }
}

template <typename Values, typename Positions, typename Accept>
void walk_anchors(const Values& values, const Positions& positions, const OutputFormat& format,
                  const Selection& selection, const Accept& accept) {
    if (!values.any_may_pass()) {
        return;
    }
    const auto anchors = static_cast<std::size_t>(format.anchors);
    Marks marks{};
    for (std::size_t first = 0; first < anchors; first += kBlock) {
        const std::size_t count = std::min(kBlock, anchors - first);
        mark_block(values, positions, format, first, count, marks);
        for_each_marked(marks, count, [&](std::size_t j) {
            judge_anchor(values, positions, format, selection, first + j, accept);
        });
    }
}

// The rule's verdict on a column anchor without objectness whose highest rank
// is `highest`, where ranks order values strictly: best_class takes the first
// class with the highest value, which is the first with the highest rank, so
// the scores after it are not read. A NaN score of class 0, which best_class
// keeps, and an anchor of NaNs alone are judged in full.
template <typename Values>
Verdict verdict_reaching(const Values& values, const ColumnPositions& positions, const OutputFormat& format,
                         const Selection& selection, std::size_t anchor, typename Values::Rank highest) {
    const std::size_t first_score = format.first_class_score();
    const auto classes = static_cast<std::size_t>(format.classes);
    std::size_t best = 0;
    while (best < classes && !(values.rank(positions.at(anchor, first_score + best)) == highest)) {
        ++best;
    }
    if (best == classes || std::isnan(values(positions.at(anchor, first_score)))) {
        return verdict_of(values, positions, format, selection, anchor);
    }
    const float score = values(positions.at(anchor, first_score + best));
    return {best_score_passes(score, selection.bound), static_cast<int>(best), score};
}

template <typename Values, typename Accept>
void walk_columns_by_highest(const Values& values, const ColumnPositions& positions, const OutputFormat& format,
                             const Selection& selection, const Accept& accept) {
    if (!values.any_may_pass()) {
        return;
    }
    const auto anchors = static_cast<std::size_t>(format.anchors);
    Marks marks{};
    Highest<Values> highest;
    for (std::size_t first = 0; first < anchors; first += kBlock) {
        const std::size_t count = std::min(kBlock, anchors - first);
        mark_any_score(values, positions, format, first, count, marks, highest);
        for_each_marked(marks, count, [&](std::size_t j) {
            const Verdict verdict = verdict_reaching(values, positions, format, selection, first + j, highest[j]);
            if (verdict.accepted) {
                accept(Accepted{first + j, verdict, box_of(values, positions, format, first + j)});
            }
        });
    }
}

// The walk for the format's layout and element type; `accept` is called once
// for each accepted anchor, in anchor order.
template <typename Accept>
void walk(const unsigned char* tensor, const OutputFormat& format, const Selection& selection, const Accept& accept) {
    const auto run = [&](const auto& values) {
        const ColumnPositions columns{static_cast<std::size_t>(format.anchors)};
        if (format.layout == Layout::kColumns && !format.objectness && !selection.multi_label &&
            values.ranks_order_values()) {
            walk_columns_by_highest(values, columns, format, selection, accept);
        } else if (format.layout == Layout::kColumns) {
            walk_anchors(values, columns, format, selection, accept);
        } else {
            walk_anchors(values, RowPositions{format.values_per_anchor()}, format, selection, accept);
        }
    };
    if (format.type == ElementType::kFloat32) {
        run(Float32Values(tensor, selection.bound));
    } else {
        run(QuantizedValues(tensor, format, selection.bound));
    }
}

// Assigned into the vector, not pushed: a pushed copy would have GCC store
// score and label apart and load them back as one word, a stall on every
// accepted anchor.
void append(std::vector<bbox>* output, const bbox& box) { output->emplace_back() = box; }

bbox corners_of(const Accepted& accepted) {
    return corners(accepted.box[0], accepted.box[1], accepted.box[2], accepted.box[3], accepted.verdict);
}

}  // namespace

void decode(Candidates* output, const unsigned char* tensor, const OutputFormat& format, const Selection& selection) {
    walk(tensor, format, selection, [&](const Accepted& accepted) {
        const auto& box = accepted.box;
        append(&output->records, format.end_to_end ? bbox{box[0], box[1], box[2], box[3], accepted.verdict.score,
                                                          accepted.verdict.label}
                                                   : corners_of(accepted));
        output->anchors.push_back(static_cast<int>(accepted.anchor));
    });
}

void decode_scaling_in_place(std::vector<bbox>* output, unsigned char* tensor, const OutputFormat& format,
                             float threshold) {
    const Selection selection = best_class_at_least(threshold);
    std::size_t count = 0;
    walk(tensor, format, selection, [&count](const Accepted&) { ++count; });
    output->reserve(output->size() + count);
    const std::size_t row_bytes = format.values_per_anchor() * sizeof(float);
    walk(tensor, format, selection, [&](const Accepted& accepted) {
        std::memcpy(tensor + accepted.anchor * row_bytes, accepted.box.data(), sizeof accepted.box);
        append(output, shifted(corners_of(accepted), original::class_shift(accepted.verdict.label)));
    });
}

}  // namespace lumeno
