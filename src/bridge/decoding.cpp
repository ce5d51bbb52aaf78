// Walks batch 0 of the tensor one row at a time, keeping at most three local
// references live (tensor, batch, row) however many rows there are.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "lumeno/bridge.h"
#include "decoding.h"
#include "jni_support.h"
#include "tensor_layout.h"

static_assert(sizeof(jfloat) == sizeof(float), "jfloat is the layout's float");

namespace lumeno {

using layout::kClasses;
using layout::kFirstClassScore;
using layout::kObjectness;
using layout::kRows;
using layout::kValuesPerRow;

namespace {

// What is wrong with a tensor, held until every reference is given back.
struct TensorFault {
    const char* exception_class;
    std::array<char, 96> message;
};

__attribute__((format(printf, 2, 3))) TensorFault fault(const char* exception_class,
                                                        const char* format, ...) {
    TensorFault result{exception_class, {}};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(result.message.data(), result.message.size(), format, arguments);
    va_end(arguments);
    return result;
}

// An exception the JVM raised itself (out of memory while copying a row)
// says more than ours would, so it stays.
void throw_fault(JNIEnv* env, const TensorFault& problem) {
    if (!env->ExceptionCheck()) {
        throw_java(env, problem.exception_class, problem.message.data());
    }
}

// Ties keep the lower class; a NaN score never wins, but a NaN score of
// class 0 stays the best.
int best_class(const jfloat* values) {
    int label = 0;
    for (int k = 1; k < kClasses; ++k) {
        if (values[kFirstClassScore + k] > values[kFirstClassScore + label]) {
            label = k;
        }
    }
    return label;
}

// Ordered comparison: a NaN objectness or threshold fails.
bool objectness_passes(float objectness, float threshold) { return objectness >= threshold; }

// Returns whether the row was accepted, and so its box values scaled.
bool decode_row(std::vector<bbox>* output, jfloat* values, float scale, float threshold) {
    const float objectness = values[kObjectness];
    if (!objectness_passes(objectness, threshold)) {
        return false;
    }
    const int label = best_class(values);
    const float score = objectness * values[kFirstClassScore + label];
    if (score < threshold) {
        return false;
    }
    // Callers read the scaled box back from the tensor.
    for (int position = 0; position < layout::kBoxValues; ++position) {
        values[position] *= scale;
    }
    const float half_width = values[2] * 0.5f;
    const float half_height = values[3] * 0.5f;
    const float shift = layout::class_shift(label);
    output->push_back(bbox{(values[0] - half_width) + shift, (values[1] - half_height) + shift,
                           (values[0] + half_width) + shift, (values[1] + half_height) + shift,
                           score, label});
    return true;
}

// GetObjectArrayElement gave null: either the row is null or the batch is
// shorter and an ArrayIndexOutOfBoundsException is pending.
TensorFault missing_row(JNIEnv* env, jobjectArray batch, jsize index) {
    if (!env->ExceptionCheck()) {
        return fault(kIllegalArgument, "tensor row %d is null", index);
    }
    env->ExceptionClear();
    return fault(kIllegalArgument, "tensor batch has %d rows; %d expected", env->GetArrayLength(batch),
                 kRows);
}

// Room for every row at once: growing by doubling would copy the records and
// touch up to three times as many fresh pages, most of what a large call costs.
void make_room_for_every_row(std::vector<bbox>* output) { output->reserve(output->size() + kRows); }

std::optional<TensorFault> decode_rows(std::vector<bbox>* output, JNIEnv* env, jobjectArray batch,
                                       float scale, float threshold) {
    make_room_for_every_row(output);
    for (jsize index = 0; index < kRows; ++index) {
        const LocalRef<jfloatArray> row(
            env, static_cast<jfloatArray>(env->GetObjectArrayElement(batch, index)));
        if (!row) {
            return missing_row(env, batch, index);
        }
        const jsize length = env->GetArrayLength(row.get());
        if (length < kValuesPerRow) {
            return fault(kIllegalArgument, "tensor row %d has %d values; %d expected", index, length,
                         kValuesPerRow);
        }
        const FloatElements values(env, row.get());
        if (!values) {
            return fault(kOutOfMemory, "the values of tensor row %d could not be read",
                         index);
        }
        decode_row(output, values.get(), scale, threshold);
    }
    return std::nullopt;
}

// Both references are owned here: declared in this order, the batch's is
// deleted first, then the tensor's, on every path, before any fault is raised.
std::optional<TensorFault> decode_tensor_batch(std::vector<bbox>* output, JNIEnv* env, jobjectArray tensor,
                                               float scale, float threshold) {
    const LocalRef<jobjectArray> tensor_reference(env, tensor);
    if (tensor == nullptr) {
        return fault(kNullPointer, "tensor is null");
    }
    const LocalRef<jobjectArray> batch(
        env, static_cast<jobjectArray>(env->GetObjectArrayElement(tensor, 0)));
    if (!batch) {
        if (!env->ExceptionCheck()) {
            return fault(kIllegalArgument, "tensor batch 0 is null");
        }
        env->ExceptionClear();
        return fault(kIllegalArgument, "tensor has no batch");
    }
    return decode_rows(output, env, batch.get(), scale, threshold);
}

}  // namespace

bool decode_tensor(std::vector<bbox>* output, JNIEnv* env, jobjectArray tensor, int input_size,
                   float threshold) {
    const std::optional<TensorFault> problem =
        decode_tensor_batch(output, env, tensor, static_cast<float>(input_size), threshold);
    if (problem) {
        throw_fault(env, *problem);
        return false;
    }
    return true;
}

void decode_tensor_bytes(std::vector<bbox>* output, unsigned char* tensor, int input_size,
                         float threshold) {
    const auto scale = static_cast<float>(input_size);
    constexpr std::size_t kRowBytes = std::size_t{kValuesPerRow} * sizeof(jfloat);
    make_room_for_every_row(output);
    for (std::size_t row = 0; row < std::size_t{kRows}; ++row) {
        // The bytes need not be aligned for floats, so values are copied out,
        // and only an accepted row's box is copied back. Most rows of a
        // typical tensor fail on their objectness, read on its own.
        unsigned char* const bytes = tensor + row * kRowBytes;
        jfloat objectness;
        std::memcpy(&objectness, bytes + kObjectness * sizeof(jfloat), sizeof objectness);
        if (!objectness_passes(objectness, threshold)) {
            continue;
        }
        jfloat values[kValuesPerRow];
        std::memcpy(values, bytes, sizeof values);
        if (decode_row(output, values, scale, threshold)) {
            std::memcpy(bytes, values, layout::kBoxValues * sizeof(jfloat));
        }
    }
}

}  // namespace lumeno

void detector(std::vector<bbox>* output, JNIEnv* env, jobjectArray tensor, int input_size,
              float threshold) {
    // A malformed tensor leaves its Java exception pending for the caller.
    static_cast<void>(lumeno::decode_tensor(output, env, tensor, input_size, threshold));
}
