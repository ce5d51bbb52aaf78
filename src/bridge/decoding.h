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

// Boxes of class k are moved by k * 7680 on both axes so that suppression
// never compares boxes of different classes.
inline float class_shift(int label) { return static_cast<float>(label * 7680); }

// detector's walk. Returns false when the tensor is malformed; a Java
// exception saying what is wrong is then pending.
[[nodiscard]] bool decode_tensor(std::vector<bbox>* output, JNIEnv* env, jobjectArray tensor,
                                 int input_size, float threshold);

// detector's decoding of kTensorBytes bytes of native-order float32 values at
// any alignment: the box values of accepted rows are scaled in place, and
// nothing else is written.
void decode_tensor_bytes(std::vector<bbox>* output, unsigned char* tensor, int input_size,
                         float threshold);
