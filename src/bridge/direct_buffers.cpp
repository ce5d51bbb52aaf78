#include "direct_buffers.h"

#include <algorithm>
#include <cstdio>

#include "jni_support.h"

namespace lumeno {

namespace {

// Empty when asking raised a Java exception.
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

void refuse(JNIEnv* env, const char* exception_class, const char* name, const char* problem) {
    char message[64];
    std::snprintf(message, sizeof message, "%s%s", name, problem);
    throw_java(env, exception_class, message);
}

}  // namespace

std::optional<DirectBytes> direct_bytes(JNIEnv* env, jobject buffer, const char* name) {
    if (buffer == nullptr) {
        refuse(env, kNullPointer, name, " is null");
        return std::nullopt;
    }
    auto* const first = static_cast<unsigned char*>(env->GetDirectBufferAddress(buffer));
    if (first == nullptr) {
        refuse(env, kIllegalArgument, name, " buffer is not direct");
        return std::nullopt;
    }
    // A JVM that cannot tell the capacity says -1; nothing is then writable.
    return DirectBytes{first, std::max<jlong>(0, env->GetDirectBufferCapacity(buffer))};
}

bool writable(JNIEnv* env, jobject buffer, const char* name) {
    const std::optional<bool> read_only = is_read_only(env, buffer);
    if (!read_only) {
        return false;
    }
    if (*read_only) {
        refuse(env, kIllegalArgument, name, " buffer is read-only");
        return false;
    }
    return true;
}

}  // namespace lumeno
