// The native method for a direct ByteBuffer: the tensor is read and its
// accepted rows scaled where they lie, with no JNI call per row.
#include "class_shift_adapter.h"
#include "decoding.h"
#include "detections.h"
#include "direct_buffers.h"
#include "lumeno/bridge.h"
#include "original_geometry.h"

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessBuffer(
    JNIEnv* env, jobject, jobject tensor, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold) noexcept {
    const lumeno::OutputFormat format =
        lumeno::class_shift_format(lumeno::original::kRows, lumeno::original::kClasses, input_size);
    // Every refusal comes before anything is read or written.
    const std::optional<lumeno::DirectBytes> bytes = lumeno::class_shifted_tensor_bytes(env, tensor, format);
    if (!bytes || !lumeno::writable(env, tensor, "tensor")) {
        return nullptr;
    }
    return lumeno::or_out_of_memory(env, jobjectArray{nullptr}, [&] {
        return lumeno::postprocessed_class_shifted(
            jobjectArray{nullptr}, overlap_threshold,
            [&](std::vector<bbox>* records) {
                lumeno::decode_scaling_in_place(records, bytes->first, format, confidence_threshold);
                return true;
            },
            [&](const lumeno::Kept& kept) { return lumeno::to_java_rows(env, kept); });
    });
}
