// The checks a native method makes on a java.nio.ByteBuffer argument before
// it touches the buffer's memory.
#pragma once

#include <jni.h>

#include <cstddef>
#include <optional>

namespace lumeno {

struct DirectBytes {
    unsigned char* first;
    jlong capacity;
};

// The buffer's first byte and capacity, or empty with a Java exception
// pending when it is null ("<name> is null") or not direct ("<name> buffer
// is not direct").
std::optional<DirectBytes> direct_bytes(JNIEnv* env, jobject buffer, const char* name);

// How many bytes a tensor takes, told the way its refusal names them: `count`
// `unit`s of `values` `value_kind` each. `bytes` is empty when they exceed
// what size_t holds.
struct TensorExtent {
    int count;
    const char* unit;
    std::size_t values;
    const char* value_kind;
    std::optional<std::size_t> bytes;
};

// direct_bytes of a tensor buffer, or empty with an IllegalArgumentException
// pending when the extent does not fit size_t or the buffer holds fewer bytes.
std::optional<DirectBytes> tensor_bytes(JNIEnv* env, jobject buffer, const TensorExtent& extent);

// False with a Java exception pending when the buffer is read-only ("<name>
// buffer is read-only") or asking it failed: the address would let a call
// write past a read-only view.
bool writable(JNIEnv* env, jobject buffer, const char* name);

}  // namespace lumeno
