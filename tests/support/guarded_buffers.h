// Direct byte buffers whose untouched bytes show: every byte of a detections
// buffer, and the guard bytes past a tensor, hold kPattern until written.
#pragma once

#include <algorithm>
#include <cstddef>

#include "fake_jni.h"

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

}  // namespace fake_jni
