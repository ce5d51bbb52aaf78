// Walks batch 0 of the tensor one row at a time, keeping at most three local
// references live (tensor, batch, row) however many rows there are.
#include <cstring>
#include <optional>

#include "lumeno/bridge.h"
#include "acceptance.h"
#include "decoding.h"
#include "jni_support.h"
#include "message.h"
#include "tensor_layout.h"

static_assert(sizeof(jfloat) == sizeof(float), "jfloat is the layout's float");

namespace lumeno {

using layout::kBoxValues;
using layout::kClasses;
using layout::kFirstClassScore;
using layout::kObjectness;
using layout::kRows;
using layout::kValuesPerRow;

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

// A row's values where they lie, read one at a time; the bytes need not be
// aligned for floats.
class UnalignedRow {
public:
    explicit UnalignedRow(const unsigned char* bytes) : bytes_(bytes) {}
    jfloat operator[](int position) const {
        jfloat value;
        std::memcpy(&value, bytes_ + static_cast<std::size_t>(position) * sizeof(jfloat), sizeof value);
        return value;
    }

private:
    const unsigned char* bytes_;
};

// A row's class scores, for the acceptance rule.
template <typename Row>
auto class_scores(const Row& row) {
    return [&row](int k) { return row[kFirstClassScore + k]; };
}

template <typename Row>
Verdict judge_row(const Row& row, int classes, float threshold) {
    return judge(row[kObjectness], class_scores(row), classes, threshold);
}

// Scales the box in place, since callers read it back from the tensor. Its
// record is assigned into the vector, not pushed: a pushed copy would have
// GCC store score and label apart and load them back as one word, a stall on
// every accepted row.
bbox accept(jfloat* box, float scale, const Verdict& verdict) {
    for (int position = 0; position < kBoxValues; ++position) {
        box[position] *= scale;
    }
    return corners(box[0], box[1], box[2], box[3], verdict, layout::class_shift(verdict.label));
}

void decode_row(std::vector<bbox>* output, jfloat* values, float scale, float threshold) {
    const Verdict verdict = judge_row(values, kClasses, threshold);
    if (verdict.accepted) {
        output->emplace_back() = accept(values, scale, verdict);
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
            return TensorFault{kIllegalArgument, message("tensor row %d has %d values; %d expected", index, length,
                                                         kValuesPerRow)};
        }
        const FloatElements values(env, row.get());
        if (!values) {
            return TensorFault{kOutOfMemory, message("the values of tensor row %d could not be read", index)};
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

void decode_tensor_bytes(std::vector<bbox>* output, unsigned char* tensor, layout::TensorGeometry geometry,
                         int input_size, float threshold) {
    const auto scale = static_cast<float>(input_size);
    const std::size_t row_bytes = geometry.row_bytes();
    const std::size_t rows = static_cast<std::size_t>(geometry.rows);
    // Counting first costs a second read of the accepted rows' scores, and
    // saves reserving room for every row when a few hundred arrive.
    std::size_t count = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        count += judge_row(UnalignedRow(tensor + row * row_bytes), geometry.classes, threshold).accepted ? 1 : 0;
    }
    output->reserve(output->size() + count);
    for (std::size_t row = 0; row < rows; ++row) {
        unsigned char* const bytes = tensor + row * row_bytes;
        const UnalignedRow values(bytes);
        const Verdict verdict = judge_row(values, geometry.classes, threshold);
        if (!verdict.accepted) {
            continue;
        }
        jfloat box[kBoxValues];
        std::memcpy(box, bytes, sizeof box);
        output->emplace_back() = accept(box, scale, verdict);
        std::memcpy(bytes, box, sizeof box);
    }
}

}  // namespace lumeno

void detector(std::vector<bbox>* output, JNIEnv* env, jobjectArray tensor, int input_size,
              float threshold) {
    // A malformed tensor leaves its Java exception pending for the caller.
    static_cast<void>(lumeno::decode_tensor(output, env, tensor, input_size, threshold));
}
