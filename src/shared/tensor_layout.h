// The network's output and the library's result as laid out in memory: the
// one definition that the library, its tests, fuzzer and benchmarks share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace lumeno::layout {

// The tensor: float[1][kRows][kValuesPerRow]. Each row holds the box (centre
// x, centre y, width, height, in units of the input size), the objectness,
// then one score per class.
constexpr int kRows = 25200;
constexpr int kValuesPerRow = 10;
constexpr int kBoxValues = 4;
constexpr int kObjectness = 4;
constexpr int kFirstClassScore = 5;
constexpr int kClasses = 5;
static_assert(kFirstClassScore + kClasses == kValuesPerRow, "a row ends with its class scores");

// The tensor as plain native-order float32 values, row after row.
static_assert(sizeof(float) == 4, "32-bit float expected");
constexpr std::size_t kTensorBytes = std::size_t{kRows} * kValuesPerRow * sizeof(float);

// One result row: left, top, right, bottom, score, class.
constexpr int kValuesPerResult = 6;

// Boxes of class k are moved by k * kClassShiftStep on both axes between
// decoding and marshalling, so that suppression never compares boxes of
// different classes.
constexpr int kClassShiftStep = 7680;
constexpr float class_shift(int label) { return static_cast<float>(label * kClassShiftStep); }

// a * b, or empty when it exceeds what Size holds: byte counts are checked
// in the width of the platform's size_t, 32 bits on some ABIs.
template <typename Size>
constexpr std::optional<Size> checked_product(Size a, Size b) {
    static_assert(!std::numeric_limits<Size>::is_signed, "sizes are unsigned");
    if (a != 0 && b > std::numeric_limits<Size>::max() / a) {
        return std::nullopt;
    }
    return a * b;
}

// count * values * value_bytes, or empty when it does not fit Size.
template <typename Size>
constexpr std::optional<Size> checked_bytes(int count, std::size_t values, std::size_t value_bytes) {
    if (values > std::numeric_limits<Size>::max() || value_bytes > std::numeric_limits<Size>::max()) {
        return std::nullopt;
    }
    const std::optional<Size> per_count = checked_product(static_cast<Size>(values), static_cast<Size>(value_bytes));
    if (!per_count) {
        return std::nullopt;
    }
    return checked_product(static_cast<Size>(count), *per_count);
}

// Any tensor of rows reads: rows of kFirstClassScore + `classes` values. The
// class count stops before a shift reaches 2^24, where floats stop holding
// every integer.
constexpr int kMaxClasses = ((1 << 24) - 1) / kClassShiftStep + 1;
static_assert((kMaxClasses - 1) * kClassShiftStep < (1 << 24) && kMaxClasses * kClassShiftStep >= (1 << 24),
              "kMaxClasses is the largest count whose shifts stay below 2^24");

constexpr std::size_t values_per_row(int classes) {
    return std::size_t{kFirstClassScore} + static_cast<std::size_t>(classes);
}
static_assert(values_per_row(kClasses) == kValuesPerRow, "the default geometry is one of them");

}  // namespace lumeno::layout
