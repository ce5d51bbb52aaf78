// The native method behind postprocessInto(ByteBuffer, OutputFormat, ...):
// any tensor layout, element type and box units, read where it lies and never
// written, detections written into the caller's buffer.
#include "decoding.h"
#include "detections.h"
#include "direct_buffers.h"
#include "lumeno/bridge.h"
#include "output_format.h"

namespace lumeno {

namespace {

struct Buffers {
    const unsigned char* tensor;
    Detections detections;
};

// Every refusal comes before anything is read or written. The tensor is only
// read, so a read-only one is welcome and its buffer needs no method call.
std::optional<Buffers> checked_buffers(JNIEnv* env, jobject tensor, const OutputFormat& format,
                                       jobject detections) {
    const std::optional<DirectBytes> tensor_memory = tensor_bytes(env, tensor, format);
    if (!tensor_memory) {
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

extern "C" JNIEXPORT jint JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessFormatted(
    JNIEnv* env, jobject, jobject tensor, jint anchors, jint classes, jint options, jfloat scale, jint zero_point,
    jint input_width, jint input_height, jfloat confidence_threshold, jfloat overlap_threshold,
    jobject detections) noexcept {
    if (!lumeno::both_given(env, tensor, detections)) {
        return 0;
    }
    lumeno::Message problem;
    const std::optional<lumeno::OutputFormat> format = lumeno::output_format(
        {anchors, classes, options, scale, zero_point, input_width, input_height}, &problem);
    if (!format) {
        lumeno::refuse(env, lumeno::kIllegalArgument, "%s", problem.c_str());
        return 0;
    }
    const std::optional<lumeno::Buffers> buffers = lumeno::checked_buffers(env, tensor, *format, detections);
    if (!buffers) {
        return 0;
    }
    return lumeno::run_pipeline(
        env, jint{0}, *format, overlap_threshold,
        [&](std::vector<bbox>* candidates) {
            lumeno::decode(candidates, buffers->tensor, *format, confidence_threshold);
            return true;
        },
        [&](const lumeno::Kept& kept) { return lumeno::write_detections(kept, buffers->detections); });
}
