// What an app would write in C++ for the masks of a segmentation network's
// detections, given the library's rows and anchors: for each detection, the
// sum over k of coefficient k times prototype k at every cell of the grid,
// walking the prototypes in the order they are stored and converting each
// value as it is read, then the crop to the box. Each cell's terms are
// summed in order of k, so the bits are the library's. Buffers are trusted.
#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Stored values: float32 in native order, or bytes read as (q - zero point) * scale.
struct StoredValues {
    const unsigned char* bytes;
    // A size of 1 selects the quantized path; any other value is read as float32, and then the
    // sign flag, scale and zero point go unused.
    int element_bytes;
    bool signed_bytes;
    float scale;
    int zero_point;

    // The index counts values, not bytes. With a zero point of 128 and a scale of 0.5, an unsigned
    // byte 130 reads as (130 - 128) * 0.5 = 1.0.
    float at(std::size_t index) const {
        if (element_bytes == 1) {
            // The cast through signed char gives byte 0xFE its signed value of -2; without it the
            // byte would read as 254.
            const int q = signed_bytes ? static_cast<int>(static_cast<signed char>(bytes[index])) : bytes[index];
            return static_cast<float>(q - zero_point) * scale;
        }
        float f;
        // Copied rather than dereferenced through a float pointer, so the buffer needs no
        // particular alignment.
        std::memcpy(&f, bytes + index * sizeof f, sizeof f);
        return f;
    }
};

// Shape and order of the prototypes. For 2 prototypes on a 2 x 3 grid, value k = 1 of cell 4 is at
// 4 * 2 + 1 = 9 with channels last, and at 1 * 6 + 4 = 10 otherwise.
struct Grid {
    int count;
    int height;
    int width;
    bool channels_last;

    std::size_t cells() const { return static_cast<std::size_t>(height) * static_cast<std::size_t>(width); }
};

// The caller sizes both vectors: at least one coefficient per prototype and one sum per cell.
// Earlier contents of the sums don't matter, so one vector serves all detections.
void sum_every_cell(const StoredValues& prototypes, const Grid& grid, const std::vector<float>& coefficients,
                    std::vector<float>& sums) {
    const std::size_t cells = grid.cells();
    const auto count = static_cast<std::size_t>(grid.count);
    if (grid.channels_last) {
        for (std::size_t cell = 0; cell < cells; ++cell) {
            float sum = 0.0f;
            for (std::size_t k = 0; k < count; ++k) {
                sum = sum + coefficients[k] * prototypes.at(cell * count + k);
            }
            sums[cell] = sum;
        }
        return;
    }
    // This branch accumulates across prototypes, so the previous detection's sums must be cleared
    // first; the branch above overwrites each cell instead.
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t cell = 0; cell < cells; ++cell) {
            sums[cell] = sums[cell] + coefficients[k] * prototypes.at(k * cells + cell);
        }
    }
}

float float_at(const unsigned char* bytes, std::size_t index) {
    float f;
    std::memcpy(&f, bytes + index * sizeof f, sizeof f);
    return f;
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_tovu_ai_lumeno_bench_NativeMasks_straightforward(
    JNIEnv* env, jclass, jobject tensor, jint anchors, jint values_per_anchor, jint first_coefficient,
    jboolean columns, jint element_bytes, jboolean signed_bytes, jfloat scale, jint zero_point, jobject prototypes,
    jint count, jint height, jint width, jboolean channels_last, jint prototype_element_bytes,
    jboolean prototype_signed_bytes, jfloat prototype_scale, jint prototype_zero_point, jint input_width,
    jint input_height, jobject detections, jobject anchor_indices, jint detection_count, jobject masks) {
    const StoredValues output{static_cast<const unsigned char*>(env->GetDirectBufferAddress(tensor)), element_bytes,
                              signed_bytes == JNI_TRUE, scale, zero_point};
    const StoredValues prototype_values{static_cast<const unsigned char*>(env->GetDirectBufferAddress(prototypes)),
                                        prototype_element_bytes, prototype_signed_bytes == JNI_TRUE, prototype_scale,
                                        prototype_zero_point};
    const Grid grid{count, height, width, channels_last == JNI_TRUE};
    const auto* rows = static_cast<const unsigned char*>(env->GetDirectBufferAddress(detections));
    const auto* anchor_bytes = static_cast<const unsigned char*>(env->GetDirectBufferAddress(anchor_indices));
    auto* mask_bytes = static_cast<unsigned char*>(env->GetDirectBufferAddress(masks));
    std::vector<float> coefficients(static_cast<std::size_t>(count));
    std::vector<float> sums(grid.cells());
    // Box edges are scaled from input pixels to grid cells: a 160-wide grid for a 640-wide input
    // gives 0.25, so x = 100 becomes 25. Dividing as integers would give 0.
    const float x_scale = static_cast<float>(width) / static_cast<float>(input_width);
    const float y_scale = static_cast<float>(height) / static_cast<float>(input_height);
    for (std::size_t d = 0; d < static_cast<std::size_t>(detection_count); ++d) {
        std::int32_t anchor;
        std::memcpy(&anchor, anchor_bytes + d * sizeof anchor, sizeof anchor);
        for (std::size_t k = 0; k < coefficients.size(); ++k) {
            const std::size_t value = static_cast<std::size_t>(first_coefficient) + k;
            // With 10 anchors of 8 values, anchor 3 and value 7 are at 7 * 10 + 3 = 73 in columns,
            // or 3 * 8 + 7 = 31 in rows.
            coefficients[k] = output.at(columns ? value * static_cast<std::size_t>(anchors) + anchor
                                                : static_cast<std::size_t>(anchor) * values_per_anchor + value);
        }
        sum_every_cell(prototype_values, grid, coefficients, sums);
        // Each detection takes six floats, of which only the first four, the box edges, are read
        // here.
        const float x1 = float_at(rows, d * 6) * x_scale;
        const float y1 = float_at(rows, d * 6 + 1) * y_scale;
        const float x2 = float_at(rows, d * 6 + 2) * x_scale;
        const float y2 = float_at(rows, d * 6 + 3) * y_scale;
        unsigned char* mask = mask_bytes + d * grid.cells();
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                const auto column = static_cast<float>(c);
                const auto row = static_cast<float>(r);
                const std::size_t cell = static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
                                         static_cast<std::size_t>(c);
                // The crop is half-open: edges 1.5 and 4 keep columns 2 and 3. A zero or NaN sum,
                // or a NaN edge, gives 0. Every cell is written, so the mask buffer needs no
                // clearing beforehand.
                mask[cell] = x1 <= column && column < x2 && y1 <= row && row < y2 && sums[cell] > 0.0f ? 1 : 0;
            }
        }
    }
}
