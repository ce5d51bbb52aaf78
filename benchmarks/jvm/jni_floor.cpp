// The least that decoding a Java float[1][rows][values] tensor through JNI can cost:
// the prescribed calls (per row: fetch the row, get its values, release them
// with mode 0, delete the row's reference) and nothing else. Benchmark code,
// built into a library of its own.
#include <jni.h>

#include "jni_support.h"
#include "tensor_layout.h"

using lumeno::FloatElements;
using lumeno::LocalRef;

extern "C" JNIEXPORT void JNICALL Java_com_tovu_ai_lumeno_bench_JniFloor_walkRows(JNIEnv* env, jclass,
                                                                                 jobjectArray tensor) {
    const LocalRef<jobjectArray> tensor_reference(env, tensor);
    const LocalRef<jobjectArray> batch(env, static_cast<jobjectArray>(env->GetObjectArrayElement(tensor, 0)));
    for (jsize index = 0; index < lumeno::layout::kRows; ++index) {
        const LocalRef<jfloatArray> row(env, static_cast<jfloatArray>(env->GetObjectArrayElement(batch.get(), index)));
        // Fetched and released, never read.
        const FloatElements values(env, row.get());
    }
}
