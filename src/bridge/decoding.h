// Tensor decoding as the native methods need it: the same walk as detector,
// with the outcome reported so the caller need not ask the JVM, and the same
// decoding of rows laid out as plain floats.
#pragma once

#include <jni.h>

#include <vector>

#include "lumeno/suppression.h"
#include "tensor_layout.h"

namespace lumeno {

// detector's walk. Returns false when the tensor is malformed; a Java
// exception saying what is wrong is then pending.
[[nodiscard]] bool decode_tensor(std::vector<bbox>* output, JNIEnv* env, jobjectArray tensor,
                                 int input_size, float threshold);

// detector's decoding, with `geometry.classes` classes, of geometry.bytes()
// bytes of native-order float32 values at any alignment: the box values of
// accepted rows are scaled in place, and nothing else is written. The output
// grows once, by exactly the number of rows accepted.
void decode_tensor_bytes(std::vector<bbox>* output, unsigned char* tensor, layout::TensorGeometry geometry,
                         int input_size, float threshold);

}  // namespace lumeno
