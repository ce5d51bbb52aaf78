// What an app would write in C++ for masks at the input size or on the
// frame, given the library's boxes and each detection's coefficients, for
// float32 channel-first prototypes: straightforward (every cell of the grid
// summed, the whole map resized, then cropped) or careful (only the cells and
// pixels a box needs). Both follow the library's arithmetic step for step,
// so the bits agree. Buffers are trusted.
#include <jni.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Axis {
    std::vector<int> first;
    std::vector<int> second;
    std::vector<float> near;
    std::vector<float> far;
};

// Half-pixel centres from `cells` cells (from `offset` on) to `pixels` pixels.
Axis axis_of(int cells, int offset, int pixels) {
    Axis axis;
    const float scale = static_cast<float>(cells) / static_cast<float>(pixels);
    for (int d = 0; d < pixels; ++d) {
        const float source = std::max((static_cast<float>(d) + 0.5f) * scale - 0.5f, 0.0f);
        const int first = std::min(static_cast<int>(source), cells - 1);
        const float far = source - static_cast<float>(first);
        axis.first.push_back(first + offset);
        axis.second.push_back(std::min(first + 1, cells - 1) + offset);
        axis.near.push_back(1.0f - far);
        axis.far.push_back(far);
    }
    return axis;
}

int ceil_within(float edge, int limit) {
    if (!(edge > 0.0f)) {
        return 0;
    }
    return edge < static_cast<float>(limit) ? static_cast<int>(std::ceil(edge)) : limit;
}

// The plane and how it samples the grid.
struct Plane {
    int count;
    int grid_height;
    int grid_width;
    int width;
    int height;
    bool frame;  // otherwise the input: sums cropped to the box's cells
    Axis rows;
    Axis columns;
};

struct Range {
    int first;
    int end;
};

float value_at(const Plane& p, const float* sums, int sum_columns, int first_row, int first_column, int x, int y) {
    const auto X = static_cast<std::size_t>(x);
    const auto Y = static_cast<std::size_t>(y);
    const float* top = sums + static_cast<std::size_t>(p.rows.first[Y] - first_row) * sum_columns - first_column;
    const float* bottom = sums + static_cast<std::size_t>(p.rows.second[Y] - first_row) * sum_columns - first_column;
    const float upper = p.columns.near[X] * top[p.columns.first[X]] + p.columns.far[X] * top[p.columns.second[X]];
    const float lower =
        p.columns.near[X] * bottom[p.columns.first[X]] + p.columns.far[X] * bottom[p.columns.second[X]];
    return p.rows.near[Y] * upper + p.rows.far[Y] * lower;
}

// sums over rows x columns of the grid (those outside `kept` left 0), in order of k.
void sum_cells(const float* prototypes, const Plane& p, const float* coefficients, Range rows, Range columns,
               Range kept_rows, Range kept_columns, std::vector<float>& sums) {
    const int width = columns.end - columns.first;
    std::fill(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(width) * (rows.end - rows.first), 0.0f);
    const std::size_t cells = static_cast<std::size_t>(p.grid_height) * static_cast<std::size_t>(p.grid_width);
    for (int k = 0; k < p.count; ++k) {
        const float c = coefficients[k];
        for (int r = std::max(rows.first, kept_rows.first); r < std::min(rows.end, kept_rows.end); ++r) {
            const float* proto = prototypes + static_cast<std::size_t>(k) * cells +
                                 static_cast<std::size_t>(r) * static_cast<std::size_t>(p.grid_width);
            float* line = sums.data() + static_cast<std::size_t>(r - rows.first) * width - columns.first;
            for (int j = std::max(columns.first, kept_columns.first); j < std::min(columns.end, kept_columns.end); ++j) {
                line[j] = line[j] + c * proto[j];
            }
        }
    }
}

Plane plane_of(JNIEnv* env, jintArray shape) {
    jint s[10];
    env->GetIntArrayRegion(shape, 0, 10, s);
    // count, grid height, grid width, plane width, plane height, frame, first row, end row, first column, end column
    Plane p{s[0], s[1], s[2], s[3], s[4], s[5] != 0, {}, {}};
    p.rows = axis_of(s[7] - s[6], s[6], p.height);
    p.columns = axis_of(s[9] - s[8], s[8], p.width);
    return p;
}

}  // namespace

// Every detection's mask over the whole plane into `out`, one plane reused;
// returns the inside pixels of all. `boxes` holds left, top, right, bottom a
// detection: in input pixels for the input plane, frame pixels for the frame.
extern "C" JNIEXPORT jlong JNICALL Java_com_tovu_ai_lumeno_bench_NativeMasks_wholePlane(
    JNIEnv* env, jclass, jobject prototypes, jintArray shape, jobject coefficients, jobject boxes, jint detections,
    jfloat grid_x_scale, jfloat grid_y_scale, jobject out) noexcept {
    const Plane p = plane_of(env, shape);
    const auto* protos = static_cast<const float*>(env->GetDirectBufferAddress(prototypes));
    const auto* coefficient = static_cast<const float*>(env->GetDirectBufferAddress(coefficients));
    const auto* box = static_cast<const float*>(env->GetDirectBufferAddress(boxes));
    auto* plane = static_cast<unsigned char*>(env->GetDirectBufferAddress(out));
    std::vector<float> sums(static_cast<std::size_t>(p.grid_height) * static_cast<std::size_t>(p.grid_width));
    jlong inside = 0;
    for (int d = 0; d < detections; ++d, box += 4, coefficient += p.count) {
        const Range all_rows{0, p.grid_height};
        const Range all_columns{0, p.grid_width};
        const Range kept_rows = p.frame ? all_rows
                                        : Range{ceil_within(box[1] * grid_y_scale, p.grid_height),
                                                ceil_within(box[3] * grid_y_scale, p.grid_height)};
        const Range kept_columns = p.frame ? all_columns
                                           : Range{ceil_within(box[0] * grid_x_scale, p.grid_width),
                                                   ceil_within(box[2] * grid_x_scale, p.grid_width)};
        sum_cells(protos, p, coefficient, all_rows, all_columns, kept_rows, kept_columns, sums);
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                bool in = value_at(p, sums.data(), p.grid_width, 0, 0, x, y) > 0.0f;
                if (p.frame) {
                    in = in && x >= ceil_within(box[0], p.width) && x < ceil_within(box[2], p.width) &&
                         y >= ceil_within(box[1], p.height) && y < ceil_within(box[3], p.height);
                }
                plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)] =
                    in ? 1 : 0;
                inside += in ? 1 : 0;
            }
        }
    }
    return inside;
}

// The same masks, each worked out only over the cells its pixels read and the
// pixels that can be inside it, written over its window as the library
// stores it; `windows` receives left, top, width, height a detection.
extern "C" JNIEXPORT jlong JNICALL Java_com_tovu_ai_lumeno_bench_NativeMasks_withinBoxes(
    JNIEnv* env, jclass, jobject prototypes, jintArray shape, jobject coefficients, jobject boxes, jint detections,
    jfloat grid_x_scale, jfloat grid_y_scale, jobject out, jobject windows) noexcept {
    const Plane p = plane_of(env, shape);
    const auto* protos = static_cast<const float*>(env->GetDirectBufferAddress(prototypes));
    const auto* coefficient = static_cast<const float*>(env->GetDirectBufferAddress(coefficients));
    const auto* box = static_cast<const float*>(env->GetDirectBufferAddress(boxes));
    auto* mask = static_cast<unsigned char*>(env->GetDirectBufferAddress(out));
    auto* window = static_cast<jint*>(env->GetDirectBufferAddress(windows));
    std::vector<float> sums(static_cast<std::size_t>(p.grid_height) * static_cast<std::size_t>(p.grid_width));
    jlong inside = 0;
    for (int d = 0; d < detections; ++d, box += 4, coefficient += p.count, window += 4) {
        Range xs{};
        Range ys{};
        Range kept_rows{0, p.grid_height};
        Range kept_columns{0, p.grid_width};
        if (p.frame) {
            xs = {ceil_within(box[0], p.width), ceil_within(box[2], p.width)};
            ys = {ceil_within(box[1], p.height), ceil_within(box[3], p.height)};
        } else {
            kept_rows = {ceil_within(box[1] * grid_y_scale, p.grid_height),
                         ceil_within(box[3] * grid_y_scale, p.grid_height)};
            kept_columns = {ceil_within(box[0] * grid_x_scale, p.grid_width),
                            ceil_within(box[2] * grid_x_scale, p.grid_width)};
            // The pixels that read a kept cell, found along each axis.
            const auto reading = [](const Axis& axis, Range cells) {
                Range pixels{0, 0};
                const int count = static_cast<int>(axis.first.size());
                while (pixels.first < count && axis.second[static_cast<std::size_t>(pixels.first)] < cells.first) {
                    ++pixels.first;
                }
                pixels.end = pixels.first;
                while (pixels.end < count && axis.first[static_cast<std::size_t>(pixels.end)] < cells.end) {
                    ++pixels.end;
                }
                return pixels;
            };
            if (kept_rows.end > kept_rows.first && kept_columns.end > kept_columns.first) {
                ys = reading(p.rows, kept_rows);
                xs = reading(p.columns, kept_columns);
            }
        }
        const int width = std::max(0, xs.end - xs.first);
        const int height = std::max(0, ys.end - ys.first);
        window[0] = xs.first;
        window[1] = ys.first;
        window[2] = height > 0 ? width : 0;
        window[3] = width > 0 ? height : 0;
        if (width == 0 || height == 0) {
            continue;
        }
        const Range rows{p.rows.first[static_cast<std::size_t>(ys.first)],
                         p.rows.second[static_cast<std::size_t>(ys.end - 1)] + 1};
        const Range columns{p.columns.first[static_cast<std::size_t>(xs.first)],
                            p.columns.second[static_cast<std::size_t>(xs.end - 1)] + 1};
        sum_cells(protos, p, coefficient, rows, columns, kept_rows, kept_columns, sums);
        for (int y = ys.first; y < ys.end; ++y) {
            unsigned char* line = mask + static_cast<std::size_t>(y - ys.first) * static_cast<std::size_t>(width);
            for (int x = xs.first; x < xs.end; ++x) {
                const bool in =
                    value_at(p, sums.data(), columns.end - columns.first, rows.first, columns.first, x, y) > 0.0f;
                line[x - xs.first] = in ? 1 : 0;
                inside += in ? 1 : 0;
            }
        }
    }
    return inside;
}
