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
    if (method == nullptr) {
        return std::nullopt;
    }
    const bool read_only = env->CallBooleanMethod(buffer, method) == JNI_TRUE;
    if (env->ExceptionCheck()) {
        return std::nullopt;
    }
    return read_only;
}

// How a refusal names the tensor's extent: `count` `unit`s of `values` `value_kind` each.
struct TensorWording {
    int count;
    const char* unit;
    std::size_t values;
    const char* value_kind;
};

const char* value_kind(ElementType type) {
    switch (type) {
        case ElementType::kUint8:
            return "uint8 values";
        case ElementType::kInt8:
            return "int8 values";
        case ElementType::kFloat32:
            break;
    }
    return "float32 values";
}

TensorWording format_wording(const OutputFormat& format) {
    return {format.anchors, "anchors", format.values_per_anchor(), value_kind(format.type)};
}

// The entry points older than OutputFormat name rows of values, as they always have.
TensorWording class_shift_wording(const OutputFormat& format) {
    return {format.anchors, "rows", format.values_per_anchor(), "values"};
}

std::optional<DirectBytes> tensor_bytes_worded(JNIEnv* env, jobject buffer, const OutputFormat& format,
                                               const TensorWording& wording) {
    const std::optional<std::size_t> bytes = format.bytes();
    if (!bytes) {
        refuse(env, kIllegalArgument, "%d %s of %zu %s exceed %zu bytes", wording.count, wording.unit, wording.values,
               wording.value_kind, SIZE_MAX);
        return std::nullopt;
    }
    const std::optional<DirectBytes> tensor = direct_bytes(env, buffer, "tensor");
    if (tensor && static_cast<unsigned long long>(tensor->capacity) < *bytes) {
        refuse(env, kIllegalArgument, "tensor buffer has %lld bytes; %d %s of %zu %s need %zu",
               static_cast<long long>(tensor->capacity), wording.count, wording.unit, wording.values, wording.value_kind,
               *bytes);
        return std::nullopt;
    }
    return tensor;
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

std::optional<DirectBytes> tensor_bytes(JNIEnv* env, jobject buffer, const OutputFormat& format) {
    return tensor_bytes_worded(env, buffer, format, format_wording(format));
}

std::optional<DirectBytes> class_shifted_tensor_bytes(JNIEnv* env, jobject buffer, const OutputFormat& format) {
    return tensor_bytes_worded(env, buffer, format, class_shift_wording(format));
}


std::optional<DirectBytes> prototype_bytes(JNIEnv* env, jobject buffer, const PrototypeFormat& format) {
    const std::optional<std::size_t> bytes = format.bytes();
    if (!bytes) {
        refuse(env, kIllegalArgument, "%d prototypes of %d x %d %s exceed %zu bytes", format.count, format.height,
               format.width, value_kind(format.type), SIZE_MAX);
        return std::nullopt;
    }
    const std::optional<DirectBytes> prototypes = direct_bytes(env, buffer, "prototypes");
    if (prototypes && static_cast<unsigned long long>(prototypes->capacity) < *bytes) {
        refuse(env, kIllegalArgument, "prototypes buffer has %lld bytes; %d prototypes of %d x %d %s need %zu",
               static_cast<long long>(prototypes->capacity), format.count, format.height, format.width,
               value_kind(format.type), *bytes);
        return std::nullopt;
    }
    return prototypes;
}

bool writable(JNIEnv* env, jobject buffer, const char* name) {
    const std::optional<bool> read_only = is_read_only(env, buffer);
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
