// Tensor decoding as postprocess needs it: the same walk as detector, with
// the outcome reported so the caller need not ask the JVM.
#pragma once

#include <jni.h>

#include <vector>

#include "suppression.h"

// Boxes of class k are moved by k * 7680 on both axes so that suppression
// never compares boxes of different classes.
inline float class_shift(int label) { return static_cast<float>(label * 7680); }

// detector's walk. Returns false when the tensor is malformed; a Java
// exception saying what is wrong is then pending.
[[nodiscard]] bool decode_tensor(std::vector<bbox>* output, JNIEnv* env, jobjectArray tensor,
                                 int input_size, float threshold);
