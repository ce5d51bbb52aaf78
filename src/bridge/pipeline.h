// What both native methods do once they know where the tensor is: decode,
// suppress, and hand the kept records to Java.
#pragma once

#include <jni.h>

#include <array>
#include <vector>

#include "jni_support.h"
#include "lumeno/suppression.h"
#include "tensor_layout.h"

namespace lumeno {

// {left, top, right, bottom, score, class}: the shift decoding gave the box
// taken off, the class as a float.
inline std::array<jfloat, layout::kValuesPerResult> result_row(const bbox& record, layout::Grouping grouping) {
    const float shift = layout::group_shift(record.label, grouping);
    return {record.x1 - shift, record.y1 - shift, record.x2 - shift, record.y2 - shift,
            record.score,      static_cast<float>(record.label)};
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
    return or_out_of_memory(env, jobjectArray{nullptr}, [&]() -> jobjectArray {
        std::vector<bbox> candidates;
        if (!decode(&candidates)) {
            return nullptr;
        }
        const std::vector<bbox> kept = nms(candidates, overlap_threshold);
        return to_java_rows(env, kept);
    });
}

}  // namespace lumeno
