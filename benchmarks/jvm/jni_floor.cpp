// The least that decoding a Java float[1][rows][values] tensor through JNI can cost:
// the prescribed calls (per row: fetch the row, get its values, release them
// with mode 0, delete the row's reference) and nothing else. Benchmark code,
// built into a library of its own.
#include <jni.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "lumeno/suppression.h"
#include "anchor_row.h"
#include "jni_support.h"
#include "original_geometry.h"

using lumeno::FloatElements;
using lumeno::LocalRef;

extern "C" JNIEXPORT void JNICALL Java_com_tovu_ai_lumeno_bench_JniFloor_walkRows(JNIEnv* env, jclass,
                                                                                 jobjectArray tensor) {
    const LocalRef<jobjectArray> tensor_reference(env, tensor);
    const LocalRef<jobjectArray> batch(env, static_cast<jobjectArray>(env->GetObjectArrayElement(tensor, 0)));
    for (jsize index = 0; index < lumeno::original::kRows; ++index) {
        const LocalRef<jfloatArray> row(env, static_cast<jfloatArray>(env->GetObjectArrayElement(batch.get(), index)));
        // Fetched and released, never read.
        const FloatElements values(env, row.get());
    }
}

// The least reading decoding a tensor of any format needs: every anchor's
// objectness where there is one, else every class score with the highest of
// each anchor's kept in a loop that vectorises, class after class over a
// block of anchors for columns. Counts the anchors that pass, so that nothing
// is optimised away; decodes and suppresses nothing.
namespace {

constexpr std::size_t kFloorBlock = 256;

// float32 values compared as they are.
struct FloatKeys {
    using Key = float;
    const unsigned char* bytes;
    static constexpr float kLowest = -std::numeric_limits<float>::infinity();
    float operator[](std::size_t index) const {
        float value;
        std::memcpy(&value, bytes + index * sizeof value, sizeof value);
        return value;
    }
};

// Bytes compared as keys that order q: the byte, its sign bit flipped for int8.
struct ByteKeys {
    using Key = unsigned char;
    const unsigned char* bytes;
    unsigned char flip;
    static constexpr unsigned char kLowest = 0;
    unsigned char operator[](std::size_t index) const { return static_cast<unsigned char>(bytes[index] ^ flip); }
};

template <typename Keys>
int passing_anchors(const Keys& keys, std::size_t anchors, std::size_t classes, bool columns, bool objectness,
                    typename Keys::Key lowest_passing) {
    const std::size_t first_score = objectness ? lumeno::anchor_row::kFirstClassScore : lumeno::anchor_row::kBoxValues;
    const std::size_t values = first_score + classes;
    int passing = 0;
    if (objectness) {
        const std::size_t step = columns ? 1 : values;
        const std::size_t first = columns ? lumeno::anchor_row::kObjectness * anchors : lumeno::anchor_row::kObjectness;
        for (std::size_t anchor = 0; anchor < anchors; ++anchor) {
            passing += keys[first + anchor * step] >= lowest_passing ? 1 : 0;
        }
        return passing;
    }
    if (!columns) {
        for (std::size_t anchor = 0; anchor < anchors; ++anchor) {
            typename Keys::Key highest = Keys::kLowest;
            for (std::size_t k = 0; k < classes; ++k) {
                highest = std::max(highest, keys[anchor * values + first_score + k]);
            }
            passing += highest >= lowest_passing ? 1 : 0;
        }
        return passing;
    }
    std::array<typename Keys::Key, kFloorBlock> highest;
    for (std::size_t first = 0; first < anchors; first += kFloorBlock) {
        const std::size_t count = std::min(kFloorBlock, anchors - first);
        highest.fill(Keys::kLowest);
        for (std::size_t k = 0; k < classes; ++k) {
            const std::size_t scores = (first_score + k) * anchors + first;
            for (std::size_t j = 0; j < count; ++j) {
                highest[j] = std::max(highest[j], keys[scores + j]);
            }
        }
        for (std::size_t j = 0; j < count; ++j) {
            passing += highest[j] >= lowest_passing ? 1 : 0;
        }
    }
    return passing;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Java_com_tovu_ai_lumeno_bench_JniFloor_readFloor(
    JNIEnv* env, jclass, jobject tensor, jint anchors, jint classes, jboolean columns, jboolean objectness,
    jint element_bytes, jboolean signed_bytes, jfloat scale, jint zero_point, jfloat threshold) {
    const auto* const bytes = static_cast<const unsigned char*>(env->GetDirectBufferAddress(tensor));
    const auto anchor_count = static_cast<std::size_t>(anchors);
    const auto class_count = static_cast<std::size_t>(classes);
    if (element_bytes != 1) {
        return passing_anchors(FloatKeys{bytes}, anchor_count, class_count, columns == JNI_TRUE,
                               objectness == JNI_TRUE, threshold);
    }
    // The lowest key whose value passes; a positive scale orders values as keys.
    const unsigned char flip = signed_bytes == JNI_TRUE ? 0x80 : 0;
    int lowest = 255;
    for (int key = 255; key >= 0; --key) {
        const int q = signed_bytes == JNI_TRUE ? key - 128 : key;
        if (static_cast<float>(q - zero_point) * scale >= threshold) {
            lowest = key;
        }
    }
    return passing_anchors(ByteKeys{bytes, flip}, anchor_count, class_count, columns == JNI_TRUE,
                           objectness == JNI_TRUE, static_cast<unsigned char>(lowest));
}

// What an app would write in C++ for a tensor of any format, without the
// library: one scalar loop that reads only what decoding needs (the
// objectness of every anchor, where there is one; the class scores of the
// anchors that pass it, or of every anchor; the box of each accepted one),
// converting each value as it reads it; then a stable sort by descending
// score and the plain greedy loop, each class by IoU among its own boxes;
// the rows written into the detections buffer. Buffers are trusted.
namespace {

struct Straightforward {
    const unsigned char* tensor;
    int anchors;
    int values;
    bool columns;
    int element_bytes;
    bool signed_bytes;
    float scale;
    int zero_point;

    float value(int anchor, int position) const {
        const std::size_t index = columns ? static_cast<std::size_t>(position) * anchors + anchor
                                          : static_cast<std::size_t>(anchor) * values + position;
        if (element_bytes == 1) {
            const int q = signed_bytes ? static_cast<int>(static_cast<signed char>(tensor[index])) : tensor[index];
            return static_cast<float>(q - zero_point) * scale;
        }
        float f;
        std::memcpy(&f, tensor + index * sizeof f, sizeof f);
        return f;
    }
};

// Higher score first; NaN after every number.
bool scores_higher(const bbox& a, const bbox& b) {
    if (std::isnan(a.score) || std::isnan(b.score)) {
        return !std::isnan(a.score) && std::isnan(b.score);
    }
    return a.score > b.score;
}

// Each step one single-precision operation; a NaN edge of the other box, and a
// NaN extent, stay NaN, as in the library.
float iou(const bbox& kept, const bbox& other) {
    const float width = std::min(other.x2, kept.x2) - std::max(other.x1, kept.x1);
    const float height = std::min(other.y2, kept.y2) - std::max(other.y1, kept.y1);
    const float intersection = std::max(width, 0.0f) * std::max(height, 0.0f);
    const float kept_area = (kept.x2 - kept.x1) * (kept.y2 - kept.y1);
    const float other_area = (other.x2 - other.x1) * (other.y2 - other.y1);
    return intersection / ((kept_area + other_area) - intersection);
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Java_com_tovu_ai_lumeno_bench_JniFloor_straightforward(
    JNIEnv* env, jclass, jobject tensor, jint anchors, jint classes, jboolean columns, jboolean objectness,
    jint element_bytes, jboolean signed_bytes, jfloat scale, jint zero_point, jint input_width, jint input_height,
    jfloat threshold, jfloat overlap, jobject detections) {
    const int first_score = objectness ? lumeno::anchor_row::kFirstClassScore : lumeno::anchor_row::kBoxValues;
    const Straightforward t{static_cast<const unsigned char*>(env->GetDirectBufferAddress(tensor)),
                            anchors,
                            first_score + classes,
                            columns == JNI_TRUE,
                            element_bytes,
                            signed_bytes == JNI_TRUE,
                            scale,
                            zero_point};
    // Boxes in pixels come with input sizes of 1.
    const auto width_scale = static_cast<float>(input_width);
    const auto height_scale = static_cast<float>(input_height);
    std::vector<bbox> candidates;
    for (int anchor = 0; anchor < anchors; ++anchor) {
        const float object = objectness ? t.value(anchor, lumeno::anchor_row::kObjectness) : 1.0f;
        if (objectness && !(object >= threshold)) continue;
        int label = 0;
        float best = t.value(anchor, first_score);
        for (int k = 1; k < classes; ++k) {
            const float score = t.value(anchor, first_score + k);
            if (score > best) {
                best = score;
                label = k;
            }
        }
        const float score = objectness ? object * best : best;
        if (objectness ? score < threshold : !(score >= threshold)) continue;
        const float x = t.value(anchor, 0) * width_scale;
        const float y = t.value(anchor, 1) * height_scale;
        const float w = t.value(anchor, 2) * width_scale;
        const float h = t.value(anchor, 3) * height_scale;
        candidates.push_back({x - w * 0.5f, y - h * 0.5f, x + w * 0.5f, y + h * 0.5f, score, label});
    }
    std::stable_sort(candidates.begin(), candidates.end(), scores_higher);
    std::vector<char> removed(candidates.size(), 0);
    auto* const out = static_cast<unsigned char*>(env->GetDirectBufferAddress(detections));
    const std::size_t room = static_cast<std::size_t>(env->GetDirectBufferCapacity(detections)) / (6 * sizeof(float));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (removed[i] != 0) continue;
        const bbox& b = candidates[i];
        for (std::size_t j = i + 1; j < candidates.size(); ++j) {
            if (removed[j] == 0 && candidates[j].label == b.label && iou(b, candidates[j]) > overlap) {
                removed[j] = 1;
            }
        }
        if (kept < room) {
            const float row[6] = {b.x1, b.y1, b.x2, b.y2, b.score, static_cast<float>(b.label)};
            std::memcpy(out + kept * sizeof row, row, sizeof row);
        }
        ++kept;
    }
    return static_cast<jint>(kept);
}
