#include "direct_buffers.h"

#include <algorithm>
#include <cstdint>

#include "jni_support.h"

namespace lumeno {

namespace {

// Empty when asking raised a Java exception.
std::optional<bool> is_read_only(JNIEnv* env, jobject buffer) {
    const LocalRef<jclass> type(env, env->GetObjectClass(buffer));
    const jmethodID method = env->GetMethodID(type.get(), "isReadOnly", "()Z");
    // GetMethodID returns null with its own exception pending, so there is nothing to raise here.
    if (method == nullptr) {
        return std::nullopt;
    }
    const bool read_only = env->CallBooleanMethod(buffer, method) == JNI_TRUE;
    // If the Java call threw, read_only holds no meaningful answer, so this check comes before its
    // use.
    if (env->ExceptionCheck()) {
        return std::nullopt;
    }
    return read_only;
}

}  // namespace

std::optional<DirectBytes> direct_bytes(JNIEnv* env, jobject buffer, const char* name) {
    if (buffer == nullptr) {
        refuse(env, kNullPointer, "%s is null", name);
        return std::nullopt;
    }
    auto* const first = static_cast<unsigned char*>(env->GetDirectBufferAddress(buffer));
    if (first == nullptr) {
        refuse(env, kIllegalArgument, "%s buffer is not direct", name);
        return std::nullopt;
    }
    // A JVM that cannot tell the capacity says -1; nothing is then writable.
    return DirectBytes{first, std::max<jlong>(0, env->GetDirectBufferCapacity(buffer))};
}

std::optional<DirectBytes> tensor_bytes(JNIEnv* env, jobject buffer, const TensorExtent& extent) {
    if (!extent.bytes) {
        refuse(env, kIllegalArgument, "%d %s of %zu %s exceed %zu bytes", extent.count, extent.unit, extent.values,
               extent.value_kind, SIZE_MAX);
        return std::nullopt;
    }
    const std::optional<DirectBytes> tensor = direct_bytes(env, buffer, "tensor");
    if (tensor && static_cast<unsigned long long>(tensor->capacity) < *extent.bytes) {
        refuse(env, kIllegalArgument, "tensor buffer has %lld bytes; %d %s of %zu %s need %zu",
               static_cast<long long>(tensor->capacity), extent.count, extent.unit, extent.values, extent.value_kind,
               *extent.bytes);
        return std::nullopt;
    }
    return tensor;
}

bool writable(JNIEnv* env, jobject buffer, const char* name) {
    // The buffer must be known to be non-null by now, because is_read_only takes its class.
    const std::optional<bool> read_only = is_read_only(env, buffer);
    // No answer means an exception is already pending, so returning false is enough.
    if (!read_only) {
        return false;
    }
    if (*read_only) {
        refuse(env, kIllegalArgument, "%s buffer is read-only", name);
        return false;
    }
    return true;
}

}  // namespace lumeno
