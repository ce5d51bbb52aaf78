// The native method: decode, suppress, and hand the kept records to Java
// with the class shift taken off.
#include <new>

#include "bridge.h"
#include "decoding.h"
#include "jni_support.h"

namespace {

constexpr jsize kValuesPerResult = 6;

bool store_row(JNIEnv* env, jobjectArray rows, jsize index, const bbox& record) {
    const float shift = class_shift(record.label);
    const jfloat values[kValuesPerResult] = {record.x1 - shift, record.y1 - shift,
                                             record.x2 - shift, record.y2 - shift,
                                             record.score,      static_cast<float>(record.label)};
    const LocalRef<jfloatArray> row(env, env->NewFloatArray(kValuesPerResult));
    if (!row) {
        return false;
    }
    env->SetFloatArrayRegion(row.get(), 0, kValuesPerResult, values);
    env->SetObjectArrayElement(rows, index, row.get());
    return true;
}

// A failed lookup or creation returns null at once, leaving the JVM's own
// exception pending. The class reference is left to the end of the native
// call, as is the result array on failure.
jobjectArray to_java_rows(JNIEnv* env, const std::vector<bbox>& kept) {
    const jclass float_array = env->FindClass("[F");
    if (float_array == nullptr) {
        return nullptr;
    }
    const jobjectArray rows =
        env->NewObjectArray(static_cast<jsize>(kept.size()), float_array, nullptr);
    if (rows == nullptr) {
        return nullptr;
    }
    for (jsize index = 0; index < static_cast<jsize>(kept.size()); ++index) {
        if (!store_row(env, rows, index, kept[static_cast<std::size_t>(index)])) {
            return nullptr;
        }
    }
    return rows;
}

}  // namespace

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocess(
    JNIEnv* env, jobject, jobjectArray tensor, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold) noexcept {
    // Both vectors are gone before the handler runs, which frees the memory
    // the OutOfMemoryError itself may need.
    try {
        std::vector<bbox> candidates;
        if (!decode_tensor(&candidates, env, tensor, input_size, confidence_threshold)) {
            return nullptr;
        }
        const std::vector<bbox> kept = nms(candidates, overlap_threshold);
        return to_java_rows(env, kept);
    } catch (const std::bad_alloc&) {
        throw_java(env, "java/lang/OutOfMemoryError", "native memory ran out while post-processing");
        return nullptr;
    }
}
