// The native method behind Detector.detect: the set-up record read and
// checked, the buffers checked against it, then one frame run. Every
// refusal comes before anything is read from the tensor or written.
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "detector_run.h"
#include "detector_setup.h"
#include "direct_buffers.h"
#include "jni_support.h"

namespace lumeno {

namespace {

constexpr std::size_t kRecordBytes = detector_record::kWords * sizeof(std::int32_t);

std::optional<DetectorSetup> setup_of(JNIEnv* env, jobject record) {
    const std::optional<DirectBytes> bytes = direct_bytes(env, record, "set-up record");
    if (!bytes) {
        return std::nullopt;
    }
    if (static_cast<std::size_t>(bytes->capacity) < kRecordBytes) {
        refuse(env, kIllegalArgument, "set-up record buffer has %lld bytes; %zu expected",
               static_cast<long long>(bytes->capacity), kRecordBytes);
        return std::nullopt;
    }
    std::int32_t words[detector_record::kWords];
    std::memcpy(words, bytes->first, kRecordBytes);
    Message problem;
    std::optional<DetectorSetup> setup = detector_setup(words, &problem);
    if (!setup) {
        refuse(env, kIllegalArgument, "malformed set-up record: %s", problem.c_str());
    }
    return setup;
}

// The prototypes a detector with masks needs, and none for one without.
bool prototypes_checked(JNIEnv* env, const DetectorSetup& setup, jobject prototypes, DetectorBuffers* buffers) {
    if (!setup.prototypes) {
        if (prototypes != nullptr) {
            refuse(env, kIllegalArgument, "this detector has no masks");
            return false;
        }
        buffers->prototypes = nullptr;
        return true;
    }
    const std::optional<DirectBytes> bytes = prototype_bytes(env, prototypes, *setup.prototypes);
    if (!bytes) {
        return false;
    }
    buffers->prototypes = bytes->first;
    return true;
}

// The results buffer of the set-up, or empty with a Java exception pending.
std::optional<DirectBytes> results_of(JNIEnv* env, const DetectorSetup& setup, jobject results) {
    const std::optional<DirectBytes> bytes = direct_bytes(env, results, "results");
    if (!bytes) {
        return std::nullopt;
    }
    if (static_cast<std::size_t>(bytes->capacity) < setup.layout.total_bytes) {
        refuse(env, kIllegalArgument, "results buffer has %lld bytes; %zu expected",
               static_cast<long long>(bytes->capacity), setup.layout.total_bytes);
        return std::nullopt;
    }
    return bytes;
}

std::optional<DetectorBuffers> buffers_checked(JNIEnv* env, const DetectorSetup& setup, jobject tensor,
                                               jobject prototypes, jobject results) {
    DetectorBuffers buffers{};
    const std::optional<DirectBytes> tensor_memory = tensor_bytes(env, tensor, setup.format);
    if (!tensor_memory || !prototypes_checked(env, setup, prototypes, &buffers)) {
        return std::nullopt;
    }
    const std::optional<DirectBytes> output = results_of(env, setup, results);
    if (!output || !writable(env, results, "results")) {
        return std::nullopt;
    }
    buffers.tensor = tensor_memory->first;
    buffers.results = output->first;
    return buffers;
}

void overlay(JNIEnv* env, const DetectorSetup& setup, jobject results, jint count, jintArray colours,
             jobject picture) {
    if (!setup.prototypes) {
        refuse(env, kIllegalArgument, "this detector has no masks");
        return;
    }
    const std::optional<DirectBytes> memory = results_of(env, setup, results);
    if (!memory) {
        return;
    }
    if (count < 0 || count > setup.suppression.max_detections) {
        refuse(env, kIllegalArgument, "count is %d; 0 to %d expected", count, setup.suppression.max_detections);
        return;
    }
    if (colours == nullptr) {
        refuse(env, kNullPointer, "colours is null");
        return;
    }
    const jsize colour_count = env->GetArrayLength(colours);
    if (colour_count < 1) {
        refuse(env, kIllegalArgument, "colours has no colour; at least 1 expected");
        return;
    }
    const PlaneSize plane = mask_plane(setup);
    const std::size_t picture_bytes = static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height) * 4;
    const std::optional<DirectBytes> pixels = direct_bytes(env, picture, "picture");
    if (!pixels || !writable(env, picture, "picture")) {
        return;
    }
    if (static_cast<std::size_t>(pixels->capacity) < picture_bytes) {
        refuse(env, kIllegalArgument, "picture buffer has %lld bytes; %d x %d ARGB_8888 pixels need %zu",
               static_cast<long long>(pixels->capacity), plane.width, plane.height, picture_bytes);
        return;
    }
    std::vector<jint> argb(static_cast<std::size_t>(colour_count));
    env->GetIntArrayRegion(colours, 0, colour_count, argb.data());
    std::vector<std::uint32_t> words(argb.begin(), argb.end());
    Message problem;
    if (!overlay_masks(setup, memory->first, static_cast<std::size_t>(count), words.data(), words.size(),
                       pixels->first, &problem)) {
        refuse(env, kIllegalArgument, "%s", problem.c_str());
    }
}

}  // namespace

}  // namespace lumeno

extern "C" JNIEXPORT jint JNICALL Java_com_tovu_ai_lumeno_od_Detector_detectInto(JNIEnv* env, jclass, jobject record,
                                                                                 jobject tensor, jobject prototypes,
                                                                                 jobject results) noexcept {
    const std::optional<lumeno::DetectorSetup> setup = lumeno::setup_of(env, record);
    if (!setup) {
        return 0;
    }
    const std::optional<lumeno::DetectorBuffers> buffers =
        lumeno::buffers_checked(env, *setup, tensor, prototypes, results);
    if (!buffers) {
        return 0;
    }
    return lumeno::or_out_of_memory(
        env, jint{0}, [&] { return static_cast<jint>(lumeno::run_detector(*setup, *buffers)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_tovu_ai_lumeno_od_Detector_overlayInto(JNIEnv* env, jclass, jobject record,
                                                                                 jobject results, jint count,
                                                                                 jintArray colours,
                                                                                 jobject picture) noexcept {
    const std::optional<lumeno::DetectorSetup> setup = lumeno::setup_of(env, record);
    if (!setup) {
        return;
    }
    lumeno::or_out_of_memory(env, 0, [&] {
        lumeno::overlay(env, *setup, results, count, colours, picture);
        return 0;
    });
}
