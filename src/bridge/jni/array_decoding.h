// detector's walk over a Java float[1][25200][10] tensor, with the outcome
// reported so the caller need not ask the JVM.
#pragma once

#include <jni.h>

#include <vector>

#include "lumeno/suppression.h"

namespace lumeno {

// Returns false when the tensor is malformed; a Java exception saying what
// is wrong is then pending.
[[nodiscard]] bool decode_tensor(std::vector<bbox>* output, JNIEnv* env, jobjectArray tensor, int input_size,
                                 float threshold);

}  // namespace lumeno
