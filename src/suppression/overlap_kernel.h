// The overlap rules of suppression in their fast form: records filed into
// box columns and compared eight at a time, the rule a compile-time
// parameter. The rules are written once, for a single float and for a
// vector of four alike, with element-wise IEEE single-precision operations
// (GCC and clang vector extensions), so the kernel's speed rests on neither
// compiler's vectoriser and its bits equal the scalar form's. The own-area
// rule keeps the element rules of the exported column primitives, the union
// rule the same steps with plain extents; the argument below, which both
// shortcuts of suppression rest on, follows from those rules.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "lumeno/suppression.h"
#include "suppress.h"

namespace lumeno {

// Four floats and four comparison results: one SSE or NEON register, scalar
// code on a target with neither.
using FloatVector = float __attribute__((vector_size(16)));
using MaskVector = std::int32_t __attribute__((vector_size(16)));
constexpr std::size_t kVectorLanes = sizeof(FloatVector) / sizeof(float);

// What the kernel computes a lane group in. NEON on 32-bit Arm flushes
// subnormals to zero, so there each lane takes scalar VFP arithmetic.
#if defined(__arm__)
using KernelValue = float;
#else
using KernelValue = FloatVector;
#endif
constexpr std::size_t kValueLanes = sizeof(KernelValue) / sizeof(float);

// Block width of the overlap kernel.
constexpr std::size_t kLanes = 8;
static_assert(kLanes % kVectorLanes == 0, "a block is whole vectors");

template <typename Value>
struct Corners {
    Value left;
    Value top;
    Value right;
    Value bottom;
};

using Box = Corners<float>;

inline Box box_of(const bbox& record) { return {record.x1, record.y1, record.x2, record.y2}; }

// `x` in every lane of a Value.
template <typename Value>
inline Value splat(float x) {
    if constexpr (std::is_same_v<Value, float>) {
        return x;
    } else {
        static_assert(kVectorLanes == 4, "one initialiser a lane");
        return Value{x, x, x, x};
    }
}

template <typename Value>
inline Corners<Value> splat(const Box& box) {
    return {splat<Value>(box.left), splat<Value>(box.top), splat<Value>(box.right), splat<Value>(box.bottom)};
}

// Inclusive extent, (high - low) + 1, rounded twice as in ComputeArea.
template <typename Value>
inline Value extent_term(Value low, Value high) {
    return (high - low) + 1.0f;
}

inline bool has_positive_extents(const Box& box) {
    return extent_term(box.left, box.right) > 0.0f && extent_term(box.top, box.bottom) > 0.0f;
}

// Box columns and each record's position in the input, the positions as the
// bits of a fifth column: one allocation for all five. The lanes are written
// before they are read, so they start uninitialised; one block of padding,
// zeroed, lets the kernel read a whole block anywhere.
class Lanes {
public:
    explicit Lanes(std::size_t size) : columns_(new float[kColumns * (size + kLanes)]) {
        const std::size_t stride = size + kLanes;
        left_ = columns_.get();
        top_ = left_ + stride;
        right_ = top_ + stride;
        bottom_ = right_ + stride;
        positions_ = bottom_ + stride;
        for (float* column : {left_, top_, right_, bottom_, positions_}) {
            std::fill_n(column + size, kLanes, 0.0f);
        }
    }

    const float* left() const { return left_; }
    const float* top() const { return top_; }
    const float* right() const { return right_; }
    const float* bottom() const { return bottom_; }

    std::size_t position(std::size_t i) const {
        std::uint32_t position = 0;
        std::memcpy(&position, positions_ + i, sizeof position);
        return position;
    }

    void set(std::size_t i, const Box& box, std::size_t position) {
        left_[i] = box.left;
        top_[i] = box.top;
        right_[i] = box.right;
        bottom_[i] = box.bottom;
        const auto bits = static_cast<std::uint32_t>(position);
        std::memcpy(positions_ + i, &bits, sizeof bits);
    }

    void move(std::size_t from, std::size_t to) {
        left_[to] = left_[from];
        top_[to] = top_[from];
        right_[to] = right_[from];
        bottom_[to] = bottom_[from];
        std::memcpy(positions_ + to, positions_ + from, sizeof(float));
    }

private:
    static constexpr std::size_t kColumns = 5;

    std::unique_ptr<float[]> columns_;
    // Columns of columns_, set in the constructor's body.
    float* left_ = nullptr;
    float* top_ = nullptr;
    float* right_ = nullptr;
    float* bottom_ = nullptr;
    float* positions_ = nullptr;
};

// Each rule's own steps: the extent of [low, high], and the ratio that is
// compared with the threshold, one single-precision operation each step.
template <OverlapRule rule>
struct RuleKernel;

// Inclusive extents; the intersection over the lower-scoring record's own area.
template <>
struct RuleKernel<OverlapRule::kOwnArea> {
    template <typename Value>
    static Value extent(Value low, Value high) {
        return extent_term(low, high);
    }
    template <typename Value>
    static Value ratio(Value intersection, Value, Value other_area) {
        return intersection / other_area;
    }
};

// Plain extents; the intersection over the union.
template <>
struct RuleKernel<OverlapRule::kIou> {
    template <typename Value>
    static Value extent(Value low, Value high) {
        return high - low;
    }
    template <typename Value>
    static Value ratio(Value intersection, Value current_area, Value other_area) {
        return intersection / ((current_area + other_area) - intersection);
    }
};

template <OverlapRule rule, typename Value>
inline Value extent(Value low, Value high) {
    return RuleKernel<rule>::extent(low, high);
}

// A box's area under each rule: the product of its two extents, unclamped.
template <OverlapRule rule, typename Value>
inline Value area(const Corners<Value>& box) {
    return extent<rule>(box.left, box.right) * extent<rule>(box.top, box.bottom);
}

// Whether `current` removes `other`, their areas under the rule given, lane
// by lane: a bool for floats, all ones or zero for vectors. The steps are
// those of the primitives: Maximum/Minimum clip with ordered comparisons (a
// NaN element stays, an equal one keeps its signed zero), the extents are
// clamped at +0 keeping NaN, the rule's ratio is compared strictly; each
// step is one single-precision operation.
template <OverlapRule rule, typename Value>
inline auto removes(const Corners<Value>& current, Value current_area, const Corners<Value>& other, Value other_area,
                    Value threshold) {
    const Value zero = splat<Value>(0.0f);
    const Value clipped_left = other.left < current.left ? current.left : other.left;
    const Value clipped_top = other.top < current.top ? current.top : other.top;
    const Value clipped_right = other.right > current.right ? current.right : other.right;
    const Value clipped_bottom = other.bottom > current.bottom ? current.bottom : other.bottom;
    const Value raw_width = extent<rule>(clipped_left, clipped_right);
    const Value raw_height = extent<rule>(clipped_top, clipped_bottom);
    const Value width = raw_width < zero ? zero : raw_width;
    const Value height = raw_height < zero ? zero : raw_height;
    const Value intersection = width * height;
    return RuleKernel<rule>::ratio(intersection, current_area, other_area) > threshold;
}

// The kernel's view of one record, its area and the threshold, in every
// lane: set up once a sweep.
template <OverlapRule rule>
struct Sweeper {
    explicit Sweeper(const Box& box, float threshold_value)
        : current(splat<KernelValue>(box)),
          current_area(area<rule>(current)),
          threshold(splat<KernelValue>(threshold_value)) {}

    Corners<KernelValue> current;
    KernelValue current_area;
    KernelValue threshold;
};

inline KernelValue load(const float* lanes) {
    KernelValue value;
    std::memcpy(&value, lanes, sizeof value);
    return value;
}

// Bit `shift` + l set when lane l of `removed` is set.
inline std::uint32_t lane_bits(bool removed, std::size_t shift) { return removed ? 1u << shift : 0u; }

inline std::uint32_t lane_bits(MaskVector removed, std::size_t shift) {
    using Halves = std::uint64_t __attribute__((vector_size(16)));
    const MaskVector bits = removed & (MaskVector{1, 2, 4, 8} << static_cast<std::int32_t>(shift));
    const auto halves = reinterpret_cast<Halves>(bits);
    const std::uint64_t pairs = halves[0] | halves[1];
    return static_cast<std::uint32_t>(pairs | pairs >> 32);
}

// Bit l is set when the sweeper's record removes the record in lane
// first + l. The areas are recomputed rather than stored: four columns take
// less memory than five, and the kernel has arithmetic to spare.
template <OverlapRule rule>
inline std::uint32_t removal_mask(const Lanes& lanes, std::size_t first, const Sweeper<rule>& sweeper) {
    std::uint32_t mask = 0;
    for (std::size_t l = 0; l < kLanes; l += kValueLanes) {
        const std::size_t lane = first + l;
        const Corners<KernelValue> other{load(lanes.left() + lane), load(lanes.top() + lane),
                                         load(lanes.right() + lane), load(lanes.bottom() + lane)};
        mask |= lane_bits(removes<rule>(sweeper.current, sweeper.current_area, other, area<rule>(other),
                                        sweeper.threshold),
                          l);
    }
    return mask;
}

// Sweeps the lanes [first, end) with `current` and closes up, in order, the
// lanes for which `stays(lane, removed)` holds, `removed` saying whether
// `current` removes that lane's record; returns the new end. Blocks that lose
// nothing before the first lane dropped stay where they are. `current` comes
// by value: clang loads a referenced box, just stored a float at a time, as
// one vector, which stalls until the stores are done.
template <OverlapRule rule, typename Stays>
std::size_t close_up(Lanes& lanes, std::size_t first, std::size_t end, Box current, float threshold,
                     Stays stays) {
    const Sweeper<rule> sweeper(current, threshold);
    std::size_t to = first;
    for (std::size_t block = first; block < end; block += kLanes) {
        const std::uint32_t removed = removal_mask<rule>(lanes, block, sweeper);
        const std::size_t width = std::min(kLanes, end - block);
        if (removed == 0 && to == block) {
            to += width;
            continue;
        }
        for (std::size_t l = 0; l < width; ++l) {
            if (stays(block + l, (removed >> l & 1u) != 0)) {
                lanes.move(block + l, to++);
            }
        }
    }
    return to;
}

// How far a removal reaches: why the candidate index and the isolation pass
// are exact, under either rule. Let the threshold t be >= 0 (not NaN; -0
// counts) and every coordinate finite. A kept record c removes r only when
// their ratio is > t, hence positive, which needs a positive intersection,
// hence a positive width and height (the clamp keeps those as they are).
// With R = min(c.x2, r.x2) and L = max(c.x1, r.x1), the width is
// fl(fl(R - L) + 1) under the own-area rule and fl(R - L) under the union
// rule. Rounding is monotone and -1 is exact, so a positive width needs
// R - L > -1 under the first and R - L > 0 under the second: under both,
// R - L > -1 exactly, and likewise on the y axis. As R <= c.x2, L >= c.x1,
// R <= r.x2 and L >= r.x1:
//  (a) c's own inclusive width term fl(fl(c.x2 - c.x1) + 1) is positive: a
//      record whose own inclusive terms are not both positive removes
//      nothing, under either rule;
//  (b) c.x2 - r.x1 > -1 and r.x2 - c.x1 > -1, so with r's span
//      [low, high] = [min(r.x1, r.x2), max(r.x1, r.x2)]: r.low < c.x2 + 1
//      and r.high > c.x1 - 1;
//  (c) with c's span too, c.high - r.low > -1 and r.high - c.low > -1, a
//      condition symmetric in c and r;
// and the same on the y axis. Records too far apart for (b) or (c) on
// either axis never meet in the kernel's sense, whichever is kept first.
// Outside these bounds nothing is pruned: with a NaN threshold no ratio is
// greater, so every record is kept; a negative threshold, or a coordinate
// that is not finite or beyond what the grid indexes (2^40), goes through
// the plain pass, which compares every record left with each kept one.

}  // namespace lumeno
