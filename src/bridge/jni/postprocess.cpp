// The native method for a Java float[1][25200][10] tensor.
#include "lumeno/bridge.h"
#include "array_decoding.h"
#include "detections.h"
#include "output_format.h"

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocess(
    JNIEnv* env, jobject, jobjectArray tensor, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold) noexcept {
    const lumeno::OutputFormat format =
        lumeno::class_shift_format(lumeno::original::kRows, lumeno::original::kClasses, input_size);
    return lumeno::run_pipeline(
        env, jobjectArray{nullptr}, format, overlap_threshold,
        [&](lumeno::Candidates* candidates) {
            return lumeno::decode_tensor(&candidates->records, env, tensor, input_size, confidence_threshold);
        },
        [&](const lumeno::Kept& kept) { return lumeno::to_java_rows(env, kept); });
}
