// Direct byte buffers whose untouched bytes show: every byte of a detections
// buffer, and the guard bytes past a tensor, hold kPattern until written.
#pragma once

#include <algorithm>
#include <cstddef>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_jni.h"
#include "native_methods.h"

namespace fake_jni {

constexpr std::size_t kGuard = 8;
constexpr unsigned char kPattern = 0xA5;

// Every byte kPattern, the guard past the capacity included.
inline Object* detections_buffer(FakeJvm& jvm, ByteBufferShape shape) {
    shape.guard = kGuard;
    Object* buffer = jvm.make_byte_buffer(shape);
    buffer->label = "detections";
    std::fill(buffer->bytes.begin() + static_cast<std::ptrdiff_t>(shape.offset), buffer->bytes.end(), kPattern);
    return buffer;
}

// A buffer labelled "tensor" of `capacity` bytes, then kGuard bytes of kPattern.
inline Object* guarded_tensor(FakeJvm& jvm, std::size_t capacity, std::size_t offset, bool read_only) {
    Object* buffer = jvm.make_byte_buffer({capacity, true, read_only, offset, kGuard});
    buffer->label = "tensor";
    std::fill(buffer->bytes.end() - kGuard, buffer->bytes.end(), kPattern);
    return buffer;
}

inline bool pattern_from(const Object* buffer, std::size_t first_byte) {
    return std::all_of(buffer->bytes.begin() + static_cast<std::ptrdiff_t>(buffer->offset + first_byte),
                       buffer->bytes.end(), [](unsigned char byte) { return byte == kPattern; });
}

// `call(tensor, detections)`, either of which may be null, must return 0 with
// `exception` pending, before reading or writing either buffer, leaving only
// the argument references (and `other_arguments` more) and misusing nothing.
template <typename Call>
void expect_refused_untouched(FakeJvm& jvm, Object* tensor, Object* detections, const Call& call,
                              const std::string& exception, int other_arguments = 0) {
    const auto bytes_of = [](const Object* buffer) {
        return buffer == nullptr ? Vector<unsigned char>{} : buffer->bytes;
    };
    const auto tensor_before = bytes_of(tensor);
    const auto detections_before = bytes_of(detections);

    EXPECT_EQ(call(tensor, detections), 0);

    EXPECT_EQ(pending_exception_text(jvm), exception);
    EXPECT_EQ(jvm.problems(), std::vector<std::string>{});
    EXPECT_EQ(jvm.live_local_refs(), (tensor != nullptr) + (detections != nullptr) + other_arguments)
        << "only the arguments may stay";
    EXPECT_EQ(bytes_of(tensor), tensor_before);
    EXPECT_EQ(bytes_of(detections), detections_before);
}

}  // namespace fake_jni
