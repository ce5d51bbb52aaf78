// The network's output and the library's result as laid out in memory: the
// one definition that the library, its tests, fuzzer and benchmarks share.
#pragma once

#include <cstddef>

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

}  // namespace lumeno::layout
