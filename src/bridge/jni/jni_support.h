// Owners of the JNI resources a call takes, so that every path, early
// returns and C++ exceptions included, gives them back (both releases are
// allowed while a Java exception is pending), and the way the bridge raises
// Java exceptions.
#pragma once

#include <jni.h>

#include <new>

namespace lumeno {

template <typename Reference>
class LocalRef {
public:
    LocalRef(JNIEnv* env, Reference reference) : env_(env), reference_(reference) {}
    ~LocalRef() {
        if (reference_ != nullptr) {
            env_->DeleteLocalRef(reference_);
        }
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;

    Reference get() const { return reference_; }
    explicit operator bool() const { return reference_ != nullptr; }

private:
    JNIEnv* env_;
    Reference reference_;
};

// A float array's values, released with mode 0 so that writes reach the
// Java array.
class FloatElements {
public:
    FloatElements(JNIEnv* env, jfloatArray array)
        : env_(env), array_(array), values_(env->GetFloatArrayElements(array, nullptr)) {}
    ~FloatElements() {
        if (values_ != nullptr) {
            env_->ReleaseFloatArrayElements(array_, values_, 0);
        }
    }
    FloatElements(const FloatElements&) = delete;
    FloatElements& operator=(const FloatElements&) = delete;

    jfloat* get() const { return values_; }
    explicit operator bool() const { return values_ != nullptr; }

private:
    JNIEnv* env_;
    jfloatArray array_;
    jfloat* values_;
};

// The exceptions the bridge raises.
constexpr const char* kIllegalArgument = "java/lang/IllegalArgumentException";
constexpr const char* kNullPointer = "java/lang/NullPointerException";
constexpr const char* kOutOfMemory = "java/lang/OutOfMemoryError";

// Raises a Java exception. Must not be called with one pending; if the class
// lookup fails, the lookup's own exception is the one left pending.
inline void throw_java(JNIEnv* env, const char* class_name, const char* message) {
    const LocalRef<jclass> type(env, env->FindClass(class_name));
    if (type) {
        env->ThrowNew(type.get(), message);
    }
}

// Raises a Java exception whose message is formatted as by printf.
__attribute__((format(printf, 3, 4))) void refuse(JNIEnv* env, const char* class_name, const char* format, ...);

inline void throw_out_of_native_memory(JNIEnv* env) {
    throw_java(env, kOutOfMemory, "native memory ran out while post-processing");
}

// `work()`, or `failed` with an OutOfMemoryError pending when native memory
// runs out: whatever `work` holds is gone before the handler runs, which
// frees the memory the error itself may need.
template <typename Result, typename Work>
Result or_out_of_memory(JNIEnv* env, Result failed, const Work& work) noexcept {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw_out_of_native_memory(env);
        return failed;
    }
}

}  // namespace lumeno
