// The native method for a Java float[1][rows][values per row] tensor.
#include "lumeno/bridge.h"
#include "decoding.h"
#include "pipeline.h"

// Runs the pipeline on a tensor held in Java arrays. When decode_tensor returns false,
// run_pipeline returns null without suppressing anything or creating result rows.
extern "C" JNIEXPORT jobjectArray JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocess(
    JNIEnv* env, jobject, jobjectArray tensor, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold) noexcept {
    return lumeno::run_pipeline(env, overlap_threshold, [&](std::vector<bbox>* candidates) {
        return lumeno::decode_tensor(candidates, env, tensor, input_size, confidence_threshold);
    });
}
