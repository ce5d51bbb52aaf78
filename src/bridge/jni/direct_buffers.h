// The checks a native method makes on a java.nio.ByteBuffer argument before
// it touches the buffer's memory.
#pragma once

#include <jni.h>

#include <cstddef>
#include <optional>

#include "output_format.h"
#include "prototypes.h"

namespace lumeno {

struct DirectBytes {
    unsigned char* first;
    jlong capacity;
};

// The buffer's first byte and capacity, or empty with a Java exception
// pending when it is null ("<name> is null") or not direct ("<name> buffer
// is not direct").
std::optional<DirectBytes> direct_bytes(JNIEnv* env, jobject buffer, const char* name);

// direct_bytes of a tensor buffer, or empty with an IllegalArgumentException
// pending when the format's bytes do not fit size_t or the buffer holds fewer
// ("tensor buffer has N bytes; 8400 anchors of 84 float32 values need
// 2822400").
std::optional<DirectBytes> tensor_bytes(JNIEnv* env, jobject buffer, const OutputFormat& format);

// tensor_bytes worded as the class-shift adapter's entry points always have:
// "tensor buffer has N bytes; 25200 rows of 10 values need 1008000".
std::optional<DirectBytes> class_shifted_tensor_bytes(JNIEnv* env, jobject buffer, const OutputFormat& format);

// direct_bytes of a prototype buffer, or empty with an
// IllegalArgumentException pending when the format's bytes do not fit size_t
// or the buffer holds fewer ("prototypes buffer has N bytes; 32 prototypes of
// 160 x 160 float32 values need 3276800").
std::optional<DirectBytes> prototype_bytes(JNIEnv* env, jobject buffer, const PrototypeFormat& format);

// False with a Java exception pending when the buffer is read-only ("<name>
// buffer is read-only") or asking it failed: the address would let a call
// write past a read-only view.
bool writable(JNIEnv* env, jobject buffer, const char* name);

}  // namespace lumeno
