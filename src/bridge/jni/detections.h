// Where the kept detections go: rows of six native-order floats in the
// caller's buffer (postprocessInto), or a Java float[N][6] (postprocess,
// postprocessBuffer).
#pragma once

#include <jni.h>

#include <cstddef>
#include <optional>

#include "jni_support.h"
#include "pipeline.h"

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
// Returns how many were kept.
jint write_detections(const Kept& kept, const Detections& detections);

// float[N][6] rows, or null with the JVM's exception pending when an array
// cannot be created.
jobjectArray to_java_rows(JNIEnv* env, const Kept& kept);

}  // namespace lumeno
