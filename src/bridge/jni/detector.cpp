// The native method behind Detector.detect: the set-up record read and
// checked, the buffers checked against it, then one frame run. Every
// refusal comes before anything is read from the tensor or written.
#include <cstdint>
#include <cstring>
#include <optional>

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

std::optional<DetectorBuffers> buffers_checked(JNIEnv* env, const DetectorSetup& setup, jobject tensor,
                                               jobject prototypes, jobject results) {
    DetectorBuffers buffers{};
    const std::optional<DirectBytes> tensor_memory = tensor_bytes(env, tensor, setup.format);
    if (!tensor_memory || !prototypes_checked(env, setup, prototypes, &buffers)) {
        return std::nullopt;
    }
    const std::optional<DirectBytes> output = direct_bytes(env, results, "results");
    if (!output || !writable(env, results, "results")) {
        return std::nullopt;
    }
    if (static_cast<std::size_t>(output->capacity) < setup.layout.total_bytes) {
        refuse(env, kIllegalArgument, "results buffer has %lld bytes; %zu expected",
               static_cast<long long>(output->capacity), setup.layout.total_bytes);
        return std::nullopt;
    }
    buffers.tensor = tensor_memory->first;
    buffers.results = output->first;
    return buffers;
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
