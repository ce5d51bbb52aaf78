/*
 * Computes binary masks over whole planes from mask coefficients and prototypes. Both mask
 * functions start from literal_grid_sums and resize through literal_bilinear, but in a different
 * order: literal_input_mask clears the grid outside the box and then resizes, whereas
 * literal_frame_mask cuts out the letterboxed cells, resizes them to the frame and applies the box
 * last. In both, a pixel is 1 only when its resized sum is above 0.
 */
#include "literal_masks.h"

#include <cmath>

#include "literal_decoding.h"

namespace lumeno {

namespace {

// Where a plane pixel lies on the grid: its first cell, the next one (the
// last cell at the end) and the weight of the next one.
struct Source {
    int first;
    int second;
    float far;
};

Source source_of(int pixel, int cells, int pixels) {
    const float scale = static_cast<float>(cells) / static_cast<float>(pixels);
    // With 160 cells over 640 pixels, pixel 2 lies at 0.25 * 2.5 - 0.5 = 0.125, so cell 0 weighs
    // 0.875 and cell 1 weighs 0.125. Pixel 0 would lie at -0.375 and is held at 0.
    double at = static_cast<double>(scale) * (pixel + 0.5) - 0.5;
    if (at < 0.0) {
        at = 0.0;
    }
    int first = static_cast<int>(std::floor(at));
    if (first > cells - 1) {
        first = cells - 1;
    }
    // At the far edge both cells are the last one, so the weight no longer matters and nothing
    // past the grid is read.
    const int second = first + 1 < cells ? first + 1 : cells - 1;
    return {first, second, static_cast<float>(at - first)};
}

// Half-open, so two boxes sharing an edge do not both claim a pixel on it.
bool inside(float low, float value, float high) { return low <= value && value < high; }

}  // namespace

std::vector<float> literal_grid_sums(const float* coefficients, const unsigned char* prototypes,
                                     const PrototypeFormat& format) {
    const std::vector<float> planes = literal_prototypes(prototypes, format);
    std::vector<float> sums(format.cells());
    for (std::size_t cell = 0; cell < sums.size(); ++cell) {
        // Summed in order of k, since float32 rounding depends on the order.
        float sum = 0.0f;
        for (std::size_t k = 0; k < static_cast<std::size_t>(format.count); ++k) {
            sum = sum + coefficients[k] * planes[k * format.cells() + cell];
        }
        sums[cell] = sum;
    }
    return sums;
}

std::vector<float> literal_bilinear(const std::vector<float>& grid, int height, int width, int pixels_high,
                                    int pixels_wide) {
    std::vector<float> plane(static_cast<std::size_t>(pixels_high) * static_cast<std::size_t>(pixels_wide));
    const auto at = [&](int row, int column) {
        return grid[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)];
    };
    for (int y = 0; y < pixels_high; ++y) {
        const Source r = source_of(y, height, pixels_high);
        for (int x = 0; x < pixels_wide; ++x) {
            const Source c = source_of(x, width, pixels_wide);
            // Columns are blended before rows; swapping the two steps may round differently.
            const float upper = (1.0f - c.far) * at(r.first, c.first) + c.far * at(r.first, c.second);
            const float lower = (1.0f - c.far) * at(r.second, c.first) + c.far * at(r.second, c.second);
            plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels_wide) + static_cast<std::size_t>(x)] =
                (1.0f - r.far) * upper + r.far * lower;
        }
    }
    return plane;
}

std::vector<unsigned char> literal_input_mask(const float* coefficients, const PlaneBox& box,
                                              const unsigned char* prototypes, const PrototypeFormat& format,
                                              int input_width, int input_height) {
    std::vector<float> sums = literal_grid_sums(coefficients, prototypes, format);
    const float x_scale = static_cast<float>(format.width) / static_cast<float>(input_width);
    const float y_scale = static_cast<float>(format.height) / static_cast<float>(input_height);
    for (int r = 0; r < format.height; ++r) {
        for (int c = 0; c < format.width; ++c) {
            const bool within = inside(box.left * x_scale, static_cast<float>(c), box.right * x_scale) &&
                                inside(box.top * y_scale, static_cast<float>(r), box.bottom * y_scale);
            if (!within) {
                // Clearing before the resize lets a mask spread past the box: on a 640-pixel input
                // with 160 cells, a left edge of 100 scales to cell 25. If that cell holds 4,
                // pixel 99 lies at 24.375 and gets 0.375 * 4 = 1.5, so it is set.
                sums[static_cast<std::size_t>(r) * static_cast<std::size_t>(format.width) + static_cast<std::size_t>(c)] =
                    0.0f;
            }
        }
    }
    const std::vector<float> plane = literal_bilinear(sums, format.height, format.width, input_height, input_width);
    std::vector<unsigned char> mask(plane.size());
    for (std::size_t i = 0; i < plane.size(); ++i) {
        mask[i] = plane[i] > 0.0f ? 1 : 0;
    }
    return mask;
}

std::vector<unsigned char> literal_frame_mask(const float* coefficients, const PlaneBox& box,
                                              const unsigned char* prototypes, const PrototypeFormat& format,
                                              const FrameGeometry& geometry) {
    const std::vector<float> sums = literal_grid_sums(coefficients, prototypes, format);
    // The margins in cells, cut as the letterbox places the frame.
    const double margin_x = static_cast<double>(geometry.centre_x) * format.width / geometry.input_width;
    const double margin_y = static_cast<double>(geometry.centre_y) * format.height / geometry.input_height;
    // The 0.1 makes the two sides of a half-cell margin round apart: at 2.5 cells, 2.4 gives 2 on
    // the left and 2.6 gives 3 on the right, removing 5 in all.
    const int left = static_cast<int>(std::nearbyint(margin_x - 0.1));
    const int top = static_cast<int>(std::nearbyint(margin_y - 0.1));
    int right = format.width - static_cast<int>(std::nearbyint(margin_x + 0.1));
    int bottom = format.height - static_cast<int>(std::nearbyint(margin_y + 0.1));
    // Keeps at least one column: with a grid 160 wide and a margin of 79.9, left and right both
    // come to 80, and literal_bilinear would have no cell to read.
    if (right <= left) {
        right = left + 1;
    }
    if (bottom <= top) {
        bottom = top + 1;
    }
    std::vector<float> filled;
    for (int r = top; r < bottom; ++r) {
        for (int c = left; c < right; ++c) {
            filled.push_back(
                sums[static_cast<std::size_t>(r) * static_cast<std::size_t>(format.width) + static_cast<std::size_t>(c)]);
        }
    }
    const int width = geometry.upright_width();
    const int height = geometry.upright_height();
    const std::vector<float> plane = literal_bilinear(filled, bottom - top, right - left, height, width);
    std::vector<unsigned char> mask(plane.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            // The box is tested at frame resolution, so the resize does not blur its edge.
            const bool within = inside(box.left, static_cast<float>(x), box.right) &&
                                inside(box.top, static_cast<float>(y), box.bottom);
            mask[i] = within && plane[i] > 0.0f ? 1 : 0;
        }
    }
    return mask;
}

}  // namespace lumeno
