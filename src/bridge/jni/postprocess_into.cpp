// The native method that writes detections into a caller's direct buffer:
// no Java object is created, and native memory follows the candidates.
#include "class_shift_adapter.h"
#include "decoding.h"
#include "detections.h"
#include "direct_buffers.h"
#include "lumeno/bridge.h"

namespace lumeno {

namespace {

// Decodes a tensor in a direct buffer under the class-shift convention and writes the surviving
// detections into a second buffer, returning their count. The format is built first,
// checked_buffers holds both buffers against it, and only then does decoding start. A refusal at
// any check returns 0.
struct Buffers {
    // Not const, since decoding scales the boxes of accepted rows in this memory.
    unsigned char* tensor;
    Detections detections;
};

// Every refusal comes before anything is read or written.
std::optional<Buffers> checked_buffers(JNIEnv* env, jobject tensor, const OutputFormat& format, jobject detections) {
    if (!both_given(env, tensor, detections)) {
        return std::nullopt;
    }
    Message problem;
    // class_shift_format checks nothing, so the shape is refused here, before the tensor's size is
    // worked out from it.
    if (!shape_accepted(format.anchors, format.classes, &problem)) {
        refuse(env, kIllegalArgument, "%s", problem.c_str());
        return std::nullopt;
    }
    const std::optional<DirectBytes> tensor_memory = class_shifted_tensor_bytes(env, tensor, format);
    if (!tensor_memory || !writable(env, tensor, "tensor")) {
        return std::nullopt;
    }
    const std::optional<Detections> output = writable_detections(env, detections);
    if (!output) {
        return std::nullopt;
    }
    return Buffers{tensor_memory->first, *output};
}

}  // namespace

}  // namespace lumeno

extern "C" JNIEXPORT jint JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessInto(
    JNIEnv* env, jobject, jobject tensor, jint anchors, jint classes, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold, jobject detections) noexcept {
    // The input size is taken unchecked, unlike the anchors and classes.
    const lumeno::OutputFormat format = lumeno::class_shift_format(anchors, classes, input_size);
    const std::optional<lumeno::Buffers> buffers = lumeno::checked_buffers(env, tensor, format, detections);
    if (!buffers) {
        return 0;
    }
    return lumeno::or_out_of_memory(env, jint{0}, [&] {
        return lumeno::postprocessed_class_shifted(
            jint{0}, overlap_threshold,
            [&](std::vector<bbox>* records) {
                // Leaves scaled boxes behind in the tensor, so a second call needs freshly written
                // network output.
                lumeno::decode_scaling_in_place(records, buffers->tensor, format, confidence_threshold);
                return true;
            },
            [&](const lumeno::Kept& kept) { return lumeno::write_detections(kept, buffers->detections); });
    });
}
