// The native method for a direct ByteBuffer: the tensor is read and its
// accepted rows scaled where they lie, with no JNI call per row.
#include "lumeno/bridge.h"
#include "decoding.h"
#include "detections.h"
#include "direct_buffers.h"
#include "output_format.h"

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessBuffer(
    JNIEnv* env, jobject, jobject tensor, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold) noexcept {
    const lumeno::OutputFormat format =
        lumeno::class_shift_format(lumeno::original::kRows, lumeno::original::kClasses, input_size);
    // Every refusal comes before anything is read or written.
    const std::optional<lumeno::DirectBytes> bytes = lumeno::tensor_bytes(env, tensor, format);
    if (!bytes || !lumeno::writable(env, tensor, "tensor")) {
        return nullptr;
    }
    return lumeno::run_pipeline(
        env, jobjectArray{nullptr}, format, overlap_threshold,
        [&](lumeno::Candidates* candidates) {
            lumeno::decode_scaling_in_place(&candidates->records, bytes->first, format, confidence_threshold);
            return true;
        },
        [&](const lumeno::Kept& kept) { return lumeno::to_java_rows(env, kept); });
}
