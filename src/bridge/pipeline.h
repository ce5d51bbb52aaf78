// What both native methods do once they know where the tensor is: decode,
// suppress, and hand the kept records to Java.
#pragma once

#include <jni.h>

#include <array>
#include <new>
#include <vector>

#include "jni_support.h"
#include "lumeno/suppression.h"
#include "tensor_layout.h"

namespace lumeno {

// {left, top, right, bottom, score, class}: the class shift taken off, the
// class as a float.
inline std::array<jfloat, layout::kValuesPerResult> result_row(const bbox& record) {
    const float shift = layout::class_shift(record.label);
    return {record.x1 - shift, record.y1 - shift, record.x2 - shift, record.y2 - shift,
            record.score,      static_cast<float>(record.label)};
}

inline void throw_out_of_native_memory(JNIEnv* env) {
    throw_java(env, kOutOfMemory, "native memory ran out while post-processing");
}

// float[N][6] rows {left, top, right, bottom, score, class} with the class
// shift taken off, or null with the JVM's exception pending when an array
// cannot be created.
jobjectArray to_java_rows(JNIEnv* env, const std::vector<bbox>& kept);

// `decode(std::vector<bbox>*)` appends the candidates and returns false, with a
// Java exception pending, when the tensor turns out malformed. Native memory
// running out anywhere becomes an OutOfMemoryError.
template <typename Decode>
jobjectArray run_pipeline(JNIEnv* env, float overlap_threshold, const Decode& decode) noexcept {
    // Both vectors are gone before the handler runs, which frees the memory
    // the OutOfMemoryError itself may need.
    try {
        std::vector<bbox> candidates;
        if (!decode(&candidates)) {
            return nullptr;
        }
        const std::vector<bbox> kept = nms(candidates, overlap_threshold);
        return to_java_rows(env, kept);
    } catch (const std::bad_alloc&) {
        throw_out_of_native_memory(env);
        return nullptr;
    }
}

}  // namespace lumeno
