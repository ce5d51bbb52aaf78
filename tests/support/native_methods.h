// The native methods called through the fake JNIEnv as a JVM calls them, and
// what they leave in the fake's objects.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "lumeno/bridge.h"
#include "fake_jni.h"
#include "output_format.h"
#include "prototypes.h"

namespace fake_jni {

// Copies through iterators, so the result is an ordinary std::vector whatever container the fake
// keeps. The array is dereferenced unchecked and must not be null.
inline std::vector<float> floats_of(const Object* array) {
    return std::vector<float>(array->floats.begin(), array->floats.end());
}

// The arguments arrive as local references; the receiver is one the method
// must leave alone.
inline jobjectArray postprocess(FakeJvm& jvm, Object* tensor, int input_size, float confidence,
                                float overlap) {
    // A global reference keeps the receiver out of the live local references, which
    // expect_refused_untouched counts from the buffers and other_arguments alone.
    const jobject receiver = jvm.global_ref(jvm.make_instance("receiver"));
    // A null tensor stays a null reference and reaches the native method as such. The cast only
    // satisfies the signature; it does not check that the object is an array.
    const auto tensor_ref = static_cast<jobjectArray>(tensor == nullptr ? nullptr : jvm.local_ref(tensor));
    return Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocess(jvm.env(), receiver, tensor_ref, input_size,
                                                               confidence, overlap);
}

inline jobjectArray postprocess_buffer(FakeJvm& jvm, Object* buffer, int input_size, float confidence,
                                       float overlap) {
    const jobject receiver = jvm.global_ref(jvm.make_instance("receiver"));
    const jobject buffer_ref = buffer == nullptr ? nullptr : jvm.local_ref(buffer);
    return Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessBuffer(jvm.env(), receiver, buffer_ref,
                                                                     input_size, confidence, overlap);
}

// Either buffer may be null.
inline jint postprocess_into(FakeJvm& jvm, Object* tensor, int rows, int classes, int input_size, float confidence,
                             float overlap, Object* detections) {
    const jobject receiver = jvm.global_ref(jvm.make_instance("receiver"));
    const jobject tensor_ref = tensor == nullptr ? nullptr : jvm.local_ref(tensor);
    // Each buffer present adds one local reference, matching the sum expect_refused_untouched
    // expects: 2 with both buffers, 1 with either one null.
    const jobject detections_ref = detections == nullptr ? nullptr : jvm.local_ref(detections);
    return Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessInto(jvm.env(), receiver, tensor_ref, rows, classes,
                                                                   input_size, confidence, overlap, detections_ref);
}

// The buffers that receive the details, and the prototypes; each may be absent.
struct DetailObjects {
    Object* prototypes = nullptr;
    // The defaults go with absent prototypes: every value is zero except the single float, so a
    // caller without masks need not fill this in.
    lumeno::PrototypeArguments prototype_format{0, 0, 0, 0, 1.0f, 0};
    Object* anchors = nullptr;
    Object* keypoints = nullptr;
    Object* masks = nullptr;
};

// An absent object adds no local reference; one that is present adds one per call, which a test
// must include when it counts live references.
inline jobject local_or_null(FakeJvm& jvm, Object* object) {
    return object == nullptr ? nullptr : jvm.local_ref(object);
}

// Detail objects count towards other_arguments in expect_refused_untouched: with tensor,
// detections, prototypes and masks present, 4 local references are live and other_arguments is 2.
inline jint postprocess_formatted(FakeJvm& jvm, Object* tensor, const lumeno::FormatArguments& format, float confidence,
                                  float overlap, Object* detections, const DetailObjects& details = {}) {
    const jobject receiver = jvm.global_ref(jvm.make_instance("receiver"));
    const lumeno::PrototypeArguments& prototypes = details.prototype_format;
    // The arguments are positional and many share a type, so two swapped ones may still compile;
    // keep this order in step with the declaration in bridge.h. C++ leaves the evaluation order of
    // arguments open, so no test may depend on which local reference is created first.
    return Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessFormatted(
        jvm.env(), receiver, local_or_null(jvm, tensor), format.anchors, format.classes, format.options, format.scale,
        format.zero_point, format.input_width, format.input_height, format.keypoints, format.keypoint_values,
        format.mask_coefficients, local_or_null(jvm, details.prototypes), prototypes.count, prototypes.height,
        prototypes.width, prototypes.options, prototypes.scale, prototypes.zero_point, confidence, overlap,
        local_or_null(jvm, detections), local_or_null(jvm, details.anchors), local_or_null(jvm, details.keypoints),
        local_or_null(jvm, details.masks));
}

inline std::vector<std::vector<float>> rows_of(const FakeJvm& jvm, jobjectArray result) {
    std::vector<std::vector<float>> rows;
    for (const Object* row : jvm.object_of(result)->elements) {
        // A null row becomes an empty vector, so the result keeps one entry per array element, but
        // a null row and an empty one look alike.
        rows.push_back(row == nullptr ? std::vector<float>{} : floats_of(row));
    }
    return rows;
}

// "class: message" of the pending Java exception, or "none".
inline std::string pending_exception_text(const FakeJvm& jvm) {
    const Object* exception = jvm.pending_exception();
    return exception == nullptr ? "none"
                                : std::string(exception->class_name.c_str()) + ": " + exception->message.c_str();
}

// Empty when the call logs agree, else the first call that differs.
inline std::string first_difference(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    // Runs to the longer length so that a missing or extra call at the end also shows: actual {a}
    // against expected {a, b} gives "call 1: expected b, got (no call)".
    for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const std::string got = i < actual.size() ? actual[i] : "(no call)";
        const std::string wanted = i < expected.size() ? expected[i] : "(no call)";
        if (got != wanted) {
            return "call " + std::to_string(i) + ": expected " + wanted + ", got " + got;
        }
    }
    return "";
}

// Floats in a byte buffer, in this machine's byte order, counted from the
// buffer's first byte.
inline void put_floats(Object* buffer, std::size_t first_float, const float* values, std::size_t count) {
    // Copying bytes puts no alignment demand on the destination. With an offset of 4, float 6
    // starts at index 4 + 6 * 4 = 28 of the fake's storage. Nothing checks the range, so the
    // caller must keep it inside the buffer.
    const auto* bytes = reinterpret_cast<const unsigned char*>(values);
    std::copy(bytes, bytes + count * sizeof(float),
              buffer->bytes.begin() + static_cast<std::ptrdiff_t>(buffer->offset + first_float * sizeof(float)));
}

inline std::vector<float> floats_in(const Object* buffer, std::size_t first_float, std::size_t count) {
    std::vector<float> values(count);
    const auto first = buffer->bytes.begin() + static_cast<std::ptrdiff_t>(buffer->offset + first_float * sizeof(float));
    // Mirrors put_floats: the bits arrive unchanged, NaN payloads included, so results can be
    // compared bit for bit.
    std::copy(first, first + static_cast<std::ptrdiff_t>(count * sizeof(float)),
              reinterpret_cast<unsigned char*>(values.data()));
    return values;
}

}  // namespace fake_jni
