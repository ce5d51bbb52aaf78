// The result as Java sees it: one new float[6] per kept record, stored into an
// array created at its final length.
#include "anchor_row.h"
#include "detections.h"

namespace lumeno {

namespace {

constexpr jsize kJavaRowLength = kValuesPerResult;

bool store_row(JNIEnv* env, jobjectArray rows, jsize index, const ResultRow& values) {
    const LocalRef<jfloatArray> row(env, env->NewFloatArray(kJavaRowLength));
    if (!row) {
        return false;
    }
    env->SetFloatArrayRegion(row.get(), 0, kJavaRowLength, values.data());
    env->SetObjectArrayElement(rows, index, row.get());
    return true;
}

}  // namespace

// A failed lookup or creation returns null at once, leaving the JVM's own
// exception pending. The class reference is left to the end of the native
// call, as is the result array on failure.
jobjectArray to_java_rows(JNIEnv* env, const Kept& kept) {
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
        if (!store_row(env, rows, index, kept.row(static_cast<std::size_t>(index)))) {
            return nullptr;
        }
    }
    return rows;
}

}  // namespace lumeno
