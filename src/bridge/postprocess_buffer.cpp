// The native method for a direct ByteBuffer: the tensor is read and its
// accepted rows scaled where they lie, with no JNI call per row.
#include <cstdio>
#include <optional>

#include "lumeno/bridge.h"
#include "decoding.h"
#include "pipeline.h"
#include "tensor_layout.h"

namespace lumeno {

namespace {

// The address would let the call write past a read-only view, so the buffer
// is asked. Empty when asking raised a Java exception.
std::optional<bool> is_read_only(JNIEnv* env, jobject buffer) {
    const LocalRef<jclass> type(env, env->GetObjectClass(buffer));
    const jmethodID method = env->GetMethodID(type.get(), "isReadOnly", "()Z");
    if (method == nullptr) {
        return std::nullopt;
    }
    const bool read_only = env->CallBooleanMethod(buffer, method) == JNI_TRUE;
    if (env->ExceptionCheck()) {
        return std::nullopt;
    }
    return read_only;
}

// The tensor's first byte, or null with a Java exception pending. Every
// refusal comes before anything is read or written.
unsigned char* writable_tensor_bytes(JNIEnv* env, jobject buffer) {
    if (buffer == nullptr) {
        throw_java(env, kNullPointer, "tensor is null");
        return nullptr;
    }
    auto* const bytes = static_cast<unsigned char*>(env->GetDirectBufferAddress(buffer));
    if (bytes == nullptr) {
        throw_java(env, kIllegalArgument, "tensor buffer is not direct");
        return nullptr;
    }
    const jlong capacity = env->GetDirectBufferCapacity(buffer);
    if (capacity < static_cast<jlong>(layout::kTensorBytes)) {
        char message[96];
        std::snprintf(message, sizeof message, "tensor buffer has %lld bytes; at least %zu expected",
                      static_cast<long long>(capacity), layout::kTensorBytes);
        throw_java(env, kIllegalArgument, message);
        return nullptr;
    }
    const std::optional<bool> read_only = is_read_only(env, buffer);
    if (!read_only) {
        return nullptr;
    }
    if (*read_only) {
        throw_java(env, kIllegalArgument, "tensor buffer is read-only");
        return nullptr;
    }
    return bytes;
}

}  // namespace

}  // namespace lumeno

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessBuffer(
    JNIEnv* env, jobject, jobject tensor, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold) noexcept {
    unsigned char* const bytes = lumeno::writable_tensor_bytes(env, tensor);
    if (bytes == nullptr) {
        return nullptr;
    }
    return lumeno::run_pipeline(env, overlap_threshold, [&](std::vector<bbox>* candidates) {
        lumeno::decode_tensor_bytes(candidates, bytes, input_size, confidence_threshold);
        return true;
    });
}
