#include "detections.h"

#include <algorithm>
#include <cstring>

#include "direct_buffers.h"

namespace lumeno {

namespace {

constexpr std::size_t kResultBytes = kValuesPerResult * sizeof(jfloat);

}  // namespace

bool both_given(JNIEnv* env, jobject tensor, jobject detections) {
    if (tensor == nullptr || detections == nullptr) {
        refuse(env, kNullPointer, "%s is null", tensor == nullptr ? "tensor" : "detections");
        return false;
    }
    return true;
}

std::optional<Detections> writable_detections(JNIEnv* env, jobject buffer) {
    const std::optional<DirectBytes> output = direct_bytes(env, buffer, "detections");
    if (!output || !writable(env, buffer, "detections")) {
        return std::nullopt;
    }
    return Detections{output->first, static_cast<std::size_t>(output->capacity) / kResultBytes};
}

jint write_detections(const Kept& kept, const Detections& detections) {
    const std::size_t count = std::min(kept.size(), detections.rows);
    for (std::size_t i = 0; i < count; ++i) {
        const ResultRow row = kept.row(i);
        std::memcpy(detections.first + i * kResultBytes, row.data(), kResultBytes);
    }
    return static_cast<jint>(kept.size());
}

}  // namespace lumeno
