// Tensor decoding as the native methods need it: the same walk as detector,
// with the outcome reported so the caller need not ask the JVM, and the same
// decoding of rows laid out as plain floats.
#pragma once

#include <jni.h>

#include <cstddef>
#include <vector>

#include "suppression.h"

constexpr int kRows = 25200;
constexpr int kValuesPerRow = 10;
// A tensor as plain native-order float32 values, row after row.
constexpr std::size_t kTensorBytes = std::size_t{kRows} * kValuesPerRow * sizeof(jfloat);

// Box (4 values) and objectness come before the class scores in every row.
constexpr int kValuesBeforeScores = 5;
constexpr int kClassShiftStep = 7680;
// Every shift stays below 2^24, where floats still hold every integer.
constexpr int kMaxClasses = ((1 << 24) - 1) / kClassShiftStep + 1;
static_assert((kMaxClasses - 1) * kClassShiftStep < (1 << 24) && kMaxClasses * kClassShiftStep >= (1 << 24),
              "kMaxClasses is the largest count whose shifts stay below 2^24");

// Boxes of class k are moved by k * 7680 on both axes so that suppression
// never compares boxes of different classes.
inline float class_shift(int label) { return static_cast<float>(label * kClassShiftStep); }

// `rows` rows of kValuesBeforeScores + `classes` float32 values, the caller
// having checked rows >= 1 and 1 <= classes <= kMaxClasses.
struct TensorGeometry {
    int rows;
    int classes;

    std::size_t values_per_row() const { return std::size_t{kValuesBeforeScores} + static_cast<std::size_t>(classes); }
    std::size_t row_bytes() const { return values_per_row() * sizeof(jfloat); }
    std::size_t bytes() const { return static_cast<std::size_t>(rows) * row_bytes(); }
};

// The geometry of postprocess and postprocessBuffer.
constexpr TensorGeometry kDefaultGeometry{kRows, kValuesPerRow - kValuesBeforeScores};

// detector's walk. Returns false when the tensor is malformed; a Java
// exception saying what is wrong is then pending.
[[nodiscard]] bool decode_tensor(std::vector<bbox>* output, JNIEnv* env, jobjectArray tensor,
                                 int input_size, float threshold);

// detector's decoding, with `geometry.classes` classes, of geometry.bytes()
// bytes of native-order float32 values at any alignment: the box values of
// accepted rows are scaled in place, and nothing else is written. The output
// grows once, by exactly the number of rows accepted.
void decode_tensor_bytes(std::vector<bbox>* output, unsigned char* tensor, TensorGeometry geometry,
                         int input_size, float threshold);
