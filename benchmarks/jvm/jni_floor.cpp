// The least that decoding a Java float[1][rows][values] tensor through JNI can cost:
// the prescribed calls (per row: fetch the row, get its values, release them
// with mode 0, delete the row's reference) and nothing else. Benchmark code,
// built into a library of its own.
#include <jni.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
