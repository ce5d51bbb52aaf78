// The native method for a direct ByteBuffer: the tensor is read and its
// accepted rows scaled where they lie, with no JNI call per row.
#include <cstdio>
#include <optional>

#include "bridge.h"
#include "decoding.h"
#include "direct_buffers.h"
#include "pipeline.h"

namespace {

// The tensor's first byte, or null with a Java exception pending. Every
// refusal comes before anything is read or written.
unsigned char* writable_tensor_bytes(JNIEnv* env, jobject buffer) {
    const std::optional<DirectBytes> tensor = direct_bytes(env, buffer, "tensor");
    if (!tensor) {
        return nullptr;
    }
    if (tensor->capacity < static_cast<jlong>(kTensorBytes)) {
        char message[96];
        std::snprintf(message, sizeof message, "tensor buffer has %lld bytes; at least %zu expected",
                      static_cast<long long>(tensor->capacity), kTensorBytes);
        throw_java(env, "java/lang/IllegalArgumentException", message);
        return nullptr;
    }
    return writable(env, buffer, "tensor") ? tensor->first : nullptr;
}

}  // namespace

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessBuffer(
    JNIEnv* env, jobject, jobject tensor, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold) noexcept {
    unsigned char* const bytes = writable_tensor_bytes(env, tensor);
    if (bytes == nullptr) {
        return nullptr;
    }
    return run_pipeline(env, overlap_threshold, [&](std::vector<bbox>* candidates) {
        decode_tensor_bytes(candidates, bytes, kDefaultGeometry, input_size, confidence_threshold);
        return true;
    });
}
