// The caller's buffer that postprocessInto and postprocessFormatted write
// their detections into, as rows of six native-order floats.
#pragma once

#include <jni.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "lumeno/suppression.h"
#include "tensor_layout.h"

namespace lumeno {

struct Detections {
    unsigned char* first;
    // Whole rows the buffer holds.
    std::size_t rows;
};

// False with a NullPointerException pending when either argument is null,
// the tensor named first.
bool both_given(JNIEnv* env, jobject tensor, jobject detections);

// The buffer's rows, or empty with a Java exception pending when it is heap
// or read-only.
std::optional<Detections> writable_detections(JNIEnv* env, jobject buffer);

// The first rows of `kept` that fit, at any alignment; nothing past them.
void write_detections(const std::vector<bbox>& kept, const Detections& detections, layout::Grouping grouping);

}  // namespace lumeno
