// The native method behind every postprocessInto that takes an
// OutputFormat: any tensor layout, element type and box units, read where it
// lies and never written; detections written into the caller's buffer, and
// their anchors, keypoints and masks into the details' buffers when given.
#include <cstdint>
#include <algorithm>
#include <limits>

#include "decoding.h"
#include "details.h"
#include "detections.h"
#include "direct_buffers.h"
#include "lumeno/bridge.h"
#include "output_format.h"
#include "prototypes.h"

namespace lumeno {

namespace {

// The buffers of one call, checked.
struct Buffers {
    // Points into the memory of the Java buffer and owns nothing. It is const because this path
    // leaves the tensor as it was.
    const unsigned char* tensor;
    Detections detections;
    // Stays empty when neither prototypes nor masks were given; the size of a mask row is taken
    // from it.
    std::optional<Prototypes> prototypes;
    // A null pointer in here marks a detail the caller did not ask for.
    DetailBuffers details;
    // Detections whose details every given buffer holds.
    std::size_t detail_rows;
};

// The detail arguments as they cross from Java, before any check. A null anchors, keypoints or
// masks reference means that detail is not wanted, while prototypes and masks must be null
// together or given together.
struct DetailArguments {
    jobject prototypes;
    PrototypeArguments prototype_format;
    jobject anchors;
    jobject keypoints;
    jobject masks;
};

// A direct, writable details buffer of whole rows of `row_bytes`, or null
// when not given. False with a Java exception pending when refused.
bool detail_buffer(JNIEnv* env, jobject buffer, const char* name, std::size_t row_bytes, unsigned char** first,
                   std::size_t* rows) {
    // An absent buffer sets no limit: `rows` keeps the value the other buffers have left in it.
    if (buffer == nullptr) {
        *first = nullptr;
        return true;
    }
    // From here on `rows` can only shrink, and a partly fitting row is not counted: 103 bytes of
    // 4-byte anchor indices hold 25 rows. The divisor is raised to at least 1, so a row size of 0
    // cannot divide by zero.
    const std::optional<DirectBytes> bytes = direct_bytes(env, buffer, name);
    if (!bytes || !writable(env, buffer, name)) {
        return false;
    }
    *first = bytes->first;
    *rows = std::min(*rows, static_cast<std::size_t>(bytes->capacity) / std::max<std::size_t>(row_bytes, 1));
    return true;
}

// The prototypes and masks come together, or neither does.
bool prototypes_checked(JNIEnv* env, const OutputFormat& format, const DetailArguments& given, Buffers* buffers) {
    // True when exactly one of the two is null; the message then names the one that is missing.
    if ((given.prototypes == nullptr) != (given.masks == nullptr)) {
        refuse(env, kNullPointer, "%s is null", given.prototypes == nullptr ? "prototypes" : "masks");
        return false;
    }
    if (given.prototypes == nullptr) {
        return true;
    }
    Message problem;
    const std::optional<PrototypeFormat> shape = prototype_format(given.prototype_format, format, &problem);
    if (!shape) {
        refuse(env, kIllegalArgument, "%s", problem.c_str());
        return false;
    }
    const std::optional<DirectBytes> bytes = prototype_bytes(env, given.prototypes, *shape);
    if (!bytes) {
        return false;
    }
    // Stored only after both the shape and the memory are accepted, since details_checked treats a
    // filled value as permission to size the masks.
    buffers->prototypes = Prototypes{bytes->first, *shape};
    return true;
}

// Finds one row limit shared by the given detail buffers. It has to run after prototypes_checked,
// because the bytes of a mask row come from the prototypes stored there. With room for 100 anchor
// indices, 60 keypoint rows and 40 masks, `detail_rows` ends at 40.
bool details_checked(JNIEnv* env, const OutputFormat& format, const DetailArguments& given, Buffers* buffers) {
    // Starts at the largest value so that the first given buffer sets the limit; with none given
    // it stays there and limits nothing.
    buffers->detail_rows = std::numeric_limits<std::size_t>::max();
    const std::size_t mask_bytes = buffers->prototypes ? buffers->prototypes->format.cells() : 0;
    // The chain stops at the first refusal, so no further JNI check runs with an exception
    // pending. A keypoints buffer is passed on as null when the format has no keypoints, and is
    // then neither checked nor filled.
    return detail_buffer(env, given.anchors, "anchor indices", sizeof(std::int32_t), &buffers->details.anchors,
                         &buffers->detail_rows) &&
           detail_buffer(env, format.keypoints > 0 ? given.keypoints : nullptr, "keypoints",
                         format.keypoint_floats() * sizeof(float), &buffers->details.keypoints,
                         &buffers->detail_rows) &&
           detail_buffer(env, given.masks, "masks", mask_bytes, &buffers->details.masks, &buffers->detail_rows);
}

// Every refusal comes before anything is read or written. The tensor and the
// prototypes are only read, so read-only ones are welcome.
std::optional<Buffers> checked_buffers(JNIEnv* env, jobject tensor, const OutputFormat& format,
                                       const DetailArguments& given, jobject detections) {
    // Value-initialised, so the prototypes start empty and the pointers null.
    Buffers buffers{};
    const std::optional<DirectBytes> tensor_memory = tensor_bytes(env, tensor, format);
    if (!tensor_memory || !prototypes_checked(env, format, given, &buffers)) {
        return std::nullopt;
    }
    const std::optional<Detections> output = writable_detections(env, detections);
    if (!output || !details_checked(env, format, given, &buffers)) {
        return std::nullopt;
    }
    buffers.tensor = tensor_memory->first;
    buffers.detections = *output;
    return buffers;
}

// Decodes, suppresses and writes over buffers that checked_buffers has accepted. The first
// callback fills the candidates, the second gets those that survive suppression, and its count
// becomes the result. Nothing may be thrown out of it, so running out of memory is handled by
// or_out_of_memory, with 0 as the value to return.
jint postprocess_formatted(JNIEnv* env, const Buffers& buffers, const OutputFormat& format,
                           float confidence_threshold, float overlap_threshold) noexcept {
    return or_out_of_memory(env, jint{0}, [&] {
        return postprocessed(
            jint{0}, format, overlap_threshold,
            [&](Candidates* candidates) {
                decode(candidates, buffers.tensor, format, confidence_threshold);
                return true;
            },
            [&](const KeptCandidates& kept) {
                const jint count = write_detections(kept, buffers.detections);
                // Details go no further than the kept candidates, the detection rows or the
                // smallest detail buffer: 50 kept, 30 detection rows and 40 detail rows give 30.
                // The returned count comes from write_detections and is not lowered by
                // `detail_rows`.
                const std::size_t detailed = std::min({kept.size(), buffers.detections.rows, buffers.detail_rows});
                // Needs the tensor once more, so its buffer must still hold the values that were
                // decoded.
                write_details(kept, detailed, buffers.tensor, format, buffers.prototypes, buffers.details);
                return count;
            });
    });
}

}  // namespace

}  // namespace lumeno

// Checks in the order null buffers, format, then buffer memory, and returns 0 at the first
// refusal. As 0 can also mean that nothing was detected, the pending exception is what tells the
// two apart.
extern "C" JNIEXPORT jint JNICALL Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessFormatted(
    JNIEnv* env, jobject, jobject tensor, jint anchors, jint classes, jint options, jfloat scale, jint zero_point,
    jint input_width, jint input_height, jint keypoint_count, jint keypoint_values, jint mask_coefficients,
    jobject prototypes, jint prototype_count, jint prototype_height, jint prototype_width, jint prototype_options,
    jfloat prototype_scale, jint prototype_zero_point, jfloat confidence_threshold, jfloat overlap_threshold,
    jobject detections, jobject anchor_indices, jobject keypoint_rows, jobject masks) noexcept {
    if (!lumeno::both_given(env, tensor, detections)) {
        return 0;
    }
    lumeno::Message problem;
    // Must precede the buffer checks, which work out the sizes they require from the format.
    const std::optional<lumeno::OutputFormat> format =
        lumeno::output_format({anchors, classes, options, scale, zero_point, input_width, input_height,
                               keypoint_count, keypoint_values, mask_coefficients},
                              &problem);
    if (!format) {
        lumeno::refuse(env, lumeno::kIllegalArgument, "%s", problem.c_str());
        return 0;
    }
    // Filled by position, so the order must follow the fields of DetailArguments. `anchor_indices`
    // is the output buffer; `anchors` is the tensor's anchor count.
    const lumeno::DetailArguments given{prototypes,
                                        {prototype_count, prototype_height, prototype_width, prototype_options,
                                         prototype_scale, prototype_zero_point},
                                        anchor_indices,
                                        keypoint_rows,
                                        masks};
    const std::optional<lumeno::Buffers> buffers = lumeno::checked_buffers(env, tensor, *format, given, detections);
    if (!buffers) {
        return 0;
    }
    return lumeno::postprocess_formatted(env, *buffers, *format, confidence_threshold, overlap_threshold);
}
