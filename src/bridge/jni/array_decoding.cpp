// Walks batch 0 of the tensor one row at a time, keeping at most three local
// references live (tensor, batch, row) however many rows there are.
#include "array_decoding.h"

#include <optional>

#include "class_shift_adapter.h"
#include "decoding.h"
#include "jni_support.h"
#include "lumeno/bridge.h"
#include "message.h"
#include "original_geometry.h"

static_assert(sizeof(jfloat) == sizeof(float), "jfloat is the layout's float");

namespace lumeno {

using original::kClasses;
using original::kRows;
using original::kValuesPerRow;

namespace {

// What is wrong with a tensor, held until every reference is given back.
struct TensorFault {
    const char* exception_class;
    Message message;
};

// An exception the JVM raised itself (out of memory while copying a row)
// says more than ours would, so it stays.
void throw_fault(JNIEnv* env, const TensorFault& problem) {
    if (!env->ExceptionCheck()) {
        throw_java(env, problem.exception_class, problem.message.c_str());
    }
}

// GetObjectArrayElement gave null: either the row is null or the batch is
// shorter and an ArrayIndexOutOfBoundsException is pending.
TensorFault missing_row(JNIEnv* env, jobjectArray batch, jsize index) {
    if (!env->ExceptionCheck()) {
        return TensorFault{kIllegalArgument, message("tensor row %d is null", index)};
    }
    env->ExceptionClear();
    return TensorFault{kIllegalArgument, message("tensor batch has %d rows; %d expected", env->GetArrayLength(batch),
                                                 kRows)};
}

// Room for every row at once: growing by doubling would copy the records and
// touch up to three times as many fresh pages, most of what a large call
// costs, and counting first would take a second walk of JNI calls.
void make_room_for_every_row(std::vector<bbox>* output) { output->reserve(output->size() + kRows); }

std::optional<TensorFault> decode_rows(std::vector<bbox>* output, JNIEnv* env, jobjectArray batch,
                                       int input_size, float threshold) {
    // Each row is a tensor of one row to the walk; with room for every row
    // taken, its reserving is a no-op.
    const OutputFormat row_format = class_shift_format(1, kClasses, input_size);
    make_room_for_every_row(output);
    for (jsize index = 0; index < kRows; ++index) {
        const LocalRef<jfloatArray> row(
            env, static_cast<jfloatArray>(env->GetObjectArrayElement(batch, index)));
        if (!row) {
            return missing_row(env, batch, index);
        }
        const jsize length = env->GetArrayLength(row.get());
        if (length < kValuesPerRow) {
            return TensorFault{kIllegalArgument, message("tensor row %d has %d values; %d expected", index, length,
                                                         kValuesPerRow)};
        }
        const FloatElements values(env, row.get());
        if (!values) {
            return TensorFault{kOutOfMemory, message("the values of tensor row %d could not be read", index)};
        }
        decode_scaling_in_place(output, reinterpret_cast<unsigned char*>(values.get()), row_format, threshold);
    }
    return std::nullopt;
}

// Both references are owned here: declared in this order, the batch's is
// deleted first, then the tensor's, on every path, before any fault is raised.
std::optional<TensorFault> decode_tensor_batch(std::vector<bbox>* output, JNIEnv* env, jobjectArray tensor,
                                               int input_size, float threshold) {
    const LocalRef<jobjectArray> tensor_reference(env, tensor);
    if (tensor == nullptr) {
        return TensorFault{kNullPointer, message("tensor is null")};
    }
    const LocalRef<jobjectArray> batch(
        env, static_cast<jobjectArray>(env->GetObjectArrayElement(tensor, 0)));
    if (!batch) {
        if (!env->ExceptionCheck()) {
            return TensorFault{kIllegalArgument, message("tensor batch 0 is null")};
        }
        env->ExceptionClear();
        return TensorFault{kIllegalArgument, message("tensor has no batch")};
    }
    return decode_rows(output, env, batch.get(), input_size, threshold);
}

}  // namespace

bool decode_tensor(std::vector<bbox>* output, JNIEnv* env, jobjectArray tensor, int input_size,
                   float threshold) {
    const std::optional<TensorFault> problem =
        decode_tensor_batch(output, env, tensor, input_size, threshold);
    if (problem) {
        throw_fault(env, *problem);
        return false;
    }
    return true;
}

}  // namespace lumeno

void detector(std::vector<bbox>* output, JNIEnv* env, jobjectArray tensor, int input_size,
              float threshold) {
    // A malformed tensor leaves its Java exception pending for the caller.
    static_cast<void>(lumeno::decode_tensor(output, env, tensor, input_size, threshold));
}
