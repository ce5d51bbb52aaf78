// The native method for a direct ByteBuffer: the tensor is read and its
// accepted rows scaled where they lie, with no JNI call per row.
#include <optional>

#include "lumeno/bridge.h"
#include "decoding.h"
#include "direct_buffers.h"
#include "pipeline.h"
#include "tensor_layout.h"

namespace lumeno {

namespace {

// The tensor's first byte, or null with a Java exception pending. Every
// refusal comes before anything is read or written.
unsigned char* writable_tensor_bytes(JNIEnv* env, jobject buffer) {
    const std::optional<DirectBytes> tensor =
        tensor_bytes(env, buffer, {layout::kRows, "rows", layout::kValuesPerRow, "values", layout::kTensorBytes});
    return tensor && writable(env, buffer, "tensor") ? tensor->first : nullptr;
}

}  // namespace

}  // namespace lumeno

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessBuffer(
    JNIEnv* env, jobject, jobject tensor, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold) noexcept {
    unsigned char* const bytes = lumeno::writable_tensor_bytes(env, tensor);
    if (bytes == nullptr) {
        return nullptr;
    }
    return lumeno::run_pipeline(env, overlap_threshold, [&](std::vector<bbox>* candidates) {
        lumeno::decode_tensor_bytes(candidates, bytes, lumeno::layout::kDefaultGeometry, input_size,
                                    confidence_threshold);
        return true;
    });
}
