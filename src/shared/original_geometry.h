// The original entry points' fixed tensor and their class shift: the one
// definition that the library, its tests, fuzzers and benchmarks share.
#pragma once

namespace lumeno::original {

// The tensor: float[1][kRows][kValuesPerRow]: a box, the objectness, then
// one score for each of kClasses classes.
constexpr int kRows = 25200;
constexpr int kValuesPerRow = 10;
constexpr int kClasses = 5;

// Boxes of class k are moved by k * kClassShiftStep on both axes between
// decoding and marshalling, so that suppression never compares boxes of
// different classes.
constexpr int kClassShiftStep = 7680;
constexpr float class_shift(int label) { return static_cast<float>(label * kClassShiftStep); }

// The geometry overload reads any class count whose shifts stay below 2^24,
// where floats stop holding every integer.
constexpr int kMaxClasses = ((1 << 24) - 1) / kClassShiftStep + 1;
static_assert((kMaxClasses - 1) * kClassShiftStep < (1 << 24) && kMaxClasses * kClassShiftStep >= (1 << 24),
              "kMaxClasses is the largest count whose shifts stay below 2^24");

}  // namespace lumeno::original
