// The native method that writes detections into a caller's direct buffer:
// no Java object is created, and native memory follows the candidates.
#include <optional>

#include "decoding.h"
#include "detections.h"
#include "direct_buffers.h"
#include "jni_support.h"
#include "lumeno/bridge.h"
#include "tensor_layout.h"

namespace lumeno {

using layout::kMaxClasses;
using layout::TensorGeometry;

namespace {

// Writes the detections of a tensor in one direct buffer into another and returns how many were
// kept. The geometry from the caller is checked first, then the tensor's memory against it, then
// the output buffer; postprocess_into relies on all three. Decoding, suppression and writing
// follow in that order. A refusal returns 0.
struct Buffers {
    // Not const: checked_buffers insists on a writable tensor before storing it.
    unsigned char* tensor;
    Detections detections;
};

bool geometry_accepted(JNIEnv* env, int rows, int classes) {
    if (rows < 1) {
        refuse(env, kIllegalArgument, "rows is %d; at least 1 expected", rows);
        return false;
    }
    if (classes < 1 || classes > kMaxClasses) {
        refuse(env, kIllegalArgument, "classes is %d; 1 to %d expected", classes, kMaxClasses);
        return false;
    }
    return true;
}

// Every refusal comes before anything is read or written.
std::optional<Buffers> checked_buffers(JNIEnv* env, jobject tensor, TensorGeometry geometry, jobject detections) {
    // The geometry has to pass before its byte count is used to check the tensor below.
    if (!both_given(env, tensor, detections) || !geometry_accepted(env, geometry.rows, geometry.classes)) {
        return std::nullopt;
    }
    const std::optional<DirectBytes> tensor_memory = tensor_bytes(
        env, tensor,
        {geometry.rows, "rows", layout::values_per_row(geometry.classes), "values", geometry.bytes()});
    // The size check comes first, and the writable check is skipped when it has already failed.
    if (!tensor_memory || !writable(env, tensor, "tensor")) {
        return std::nullopt;
    }
    const std::optional<Detections> output = writable_detections(env, detections);
    if (!output) {
        return std::nullopt;
    }
    return Buffers{tensor_memory->first, *output};
}

// Both vectors are gone before an OutOfMemoryError is raised.
jint postprocess_into(JNIEnv* env, const Buffers& buffers, TensorGeometry geometry, int input_size,
                      float confidence_threshold, float overlap_threshold) noexcept {
    // The vectors live inside the callback, so leaving it by an exception destroys them before
    // or_out_of_memory acts.
    return or_out_of_memory(env, jint{0}, [&] {
        std::vector<bbox> candidates;
        decode_tensor_bytes(&candidates, buffers.tensor, geometry, input_size, confidence_threshold);
        const std::vector<bbox> kept = nms(candidates, overlap_threshold);
        // Suppression saw boxes moved by class, those of class 2 by 2 * 7680 = 15360 on both axes;
        // the grouping passed here must match that shift.
        write_detections(kept, buffers.detections, layout::Grouping::kByClass);
        // Counts the kept records, whatever number of rows the output buffer has room for.
        return static_cast<jint>(kept.size());
    });
}

}  // namespace

}  // namespace lumeno

extern "C" JNIEXPORT jint JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessInto(
    JNIEnv* env, jobject, jobject tensor, jint anchors, jint classes, jint input_size, jfloat confidence_threshold,
    jfloat overlap_threshold, jobject detections) noexcept {
    // Plain numbers at this point; checked_buffers is what refuses bad ones.
    const lumeno::layout::TensorGeometry geometry{anchors, classes};
    const std::optional<lumeno::Buffers> buffers = lumeno::checked_buffers(env, tensor, geometry, detections);
    if (!buffers) {
        return 0;
    }
    return lumeno::postprocess_into(env, *buffers, geometry, input_size, confidence_threshold, overlap_threshold);
}
