// The native method that writes detections into a caller's direct buffer:
// no Java object is created, and native memory follows the candidates.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "decoding.h"
#include "direct_buffers.h"
#include "lumeno/bridge.h"
#include "pipeline.h"
#include "tensor_layout.h"

namespace lumeno {

using layout::kMaxClasses;
using layout::TensorGeometry;

namespace {

constexpr std::size_t kResultBytes = layout::kValuesPerResult * sizeof(jfloat);

struct Buffers {
    unsigned char* tensor;
    unsigned char* detections;
    std::size_t detection_rows;
};

__attribute__((format(printf, 3, 4))) void refuse(JNIEnv* env, const char* exception_class, const char* format,
                                                  ...) {
    char message[128];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    throw_java(env, exception_class, message);
}

bool geometry_accepted(JNIEnv* env, int rows, int classes) {
    if (rows < 1) {
        refuse(env, kIllegalArgument, "rows is %d; at least 1 expected", rows);
        return false;
    }
    if (classes < 1 || classes > kMaxClasses) {
        refuse(env, kIllegalArgument, "classes is %d; 1 to %d expected", classes, kMaxClasses);
        return false;
    }
    return true;
}

unsigned char* writable_tensor(JNIEnv* env, jobject buffer, TensorGeometry geometry) {
    const std::optional<DirectBytes> tensor = direct_bytes(env, buffer, "tensor");
    if (!tensor) {
        return nullptr;
    }
    if (static_cast<unsigned long long>(tensor->capacity) < geometry.bytes()) {
        refuse(env, kIllegalArgument, "tensor buffer has %lld bytes; %d rows of %zu values need %zu",
               static_cast<long long>(tensor->capacity), geometry.rows, layout::values_per_row(geometry.classes),
               geometry.bytes());
        return nullptr;
    }
    return writable(env, buffer, "tensor") ? tensor->first : nullptr;
}

// Every refusal comes before anything is read or written.
std::optional<Buffers> checked_buffers(JNIEnv* env, jobject tensor, TensorGeometry geometry, jobject detections) {
    if (tensor == nullptr || detections == nullptr) {
        refuse(env, kNullPointer, "%s is null", tensor == nullptr ? "tensor" : "detections");
        return std::nullopt;
    }
    if (!geometry_accepted(env, geometry.rows, geometry.classes)) {
        return std::nullopt;
    }
    unsigned char* const tensor_bytes = writable_tensor(env, tensor, geometry);
    if (tensor_bytes == nullptr) {
        return std::nullopt;
    }
    const std::optional<DirectBytes> output = direct_bytes(env, detections, "detections");
    if (!output || !writable(env, detections, "detections")) {
        return std::nullopt;
    }
    return Buffers{tensor_bytes, output->first, static_cast<std::size_t>(output->capacity) / kResultBytes};
}

// The buffer need not be aligned for floats.
void write_rows(const std::vector<bbox>& kept, const Buffers& buffers) {
    const std::size_t count = std::min(kept.size(), buffers.detection_rows);
    for (std::size_t i = 0; i < count; ++i) {
        const std::array<jfloat, layout::kValuesPerResult> row = result_row(kept[i]);
        std::memcpy(buffers.detections + i * kResultBytes, row.data(), kResultBytes);
    }
}

// Both vectors are gone before the handler runs.
jint postprocess_into(JNIEnv* env, const Buffers& buffers, TensorGeometry geometry, int input_size,
                      float confidence_threshold, float overlap_threshold) noexcept {
    try {
        std::vector<bbox> candidates;
        decode_tensor_bytes(&candidates, buffers.tensor, geometry, input_size, confidence_threshold);
        const std::vector<bbox> kept = nms(candidates, overlap_threshold);
        write_rows(kept, buffers);
        return static_cast<jint>(kept.size());
    } catch (const std::bad_alloc&) {
        throw_out_of_native_memory(env);
        return 0;
    }
}

}  // namespace

}  // namespace lumeno

extern "C" JNIEXPORT jint JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessInto(
    JNIEnv* env, jobject, jobject tensor, jint rows, jint classes, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold, jobject detections) noexcept {
    const lumeno::layout::TensorGeometry geometry{rows, classes};
    const std::optional<lumeno::Buffers> buffers = lumeno::checked_buffers(env, tensor, geometry, detections);
    if (!buffers) {
        return 0;
    }
    return lumeno::postprocess_into(env, *buffers, geometry, input_size, confidence_threshold, overlap_threshold);
}
