// The native method for a Java float[1][25200][10] tensor.
#include "array_decoding.h"
#include "class_shift_adapter.h"
#include "detections.h"
#include "lumeno/bridge.h"

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocess(
    JNIEnv* env, jobject, jobjectArray tensor, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold) noexcept {
    return lumeno::or_out_of_memory(env, jobjectArray{nullptr}, [&] {
        return lumeno::postprocessed_class_shifted(
            jobjectArray{nullptr}, overlap_threshold,
            [&](std::vector<bbox>* records) {
                return lumeno::decode_tensor(records, env, tensor, input_size, confidence_threshold);
            },
            [&](const lumeno::Kept& kept) { return lumeno::to_java_rows(env, kept); });
    });
}
