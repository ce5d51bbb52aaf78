// A mask costs what its window costs: only the grid cells the window's
// pixels read are summed, each summed once, and the horizontal pass of a
// grid row is made once for all the pixel rows that read it.
#include "mask_resampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "element_values.h"

namespace lumeno {

namespace {

// The pixels p of [0, limit) with edge <= p: from ceil(edge); none for NaN.
int first_at_or_after(float edge, int limit) {
    // An edge of 2.0 gives pixel 2, one of 2.3 gives pixel 3. The comparisons on both sides keep
    // the cast within int, however far out the edge lies.
    if (edge <= 0.0f) {
        return 0;
    }
    // The negated form sends NaN here too, where limit makes the range empty.
    if (!(edge < static_cast<float>(limit))) {
        return limit;
    }
    return static_cast<int>(std::ceil(edge));
}

// The pixels p of [0, limit) with p < edge: up to ceil(edge); none for NaN.
int end_before(float edge, int limit) {
    if (!(edge > 0.0f)) {
        return 0;
    }
    // The end is exclusive: an edge of 5.0 gives 5 and leaves pixel 5 out, one of 5.2 gives 6 and
    // takes it in.
    return edge < static_cast<float>(limit) ? static_cast<int>(std::ceil(edge)) : limit;
}

// An empty span may end before it starts, so its width and height are set to 0 rather than taken
// from differences that could be negative.
MaskWindow window_of(const Span& pixels) {
    return pixels.empty() ? MaskWindow{pixels.first_column, pixels.first_row, 0, 0}
                          : MaskWindow{pixels.first_column, pixels.first_row, pixels.columns(), pixels.rows()};
}

// The scales turn box units into units of the plane being cut. With a scale of 0.25, a box from x
// 100 to 200 covers columns 25 up to but not including 50.
Span within(const PlaneBox& box, float x_scale, float y_scale, int width, int height) {
    return {first_at_or_after(box.top * y_scale, height), end_before(box.bottom * y_scale, height),
            first_at_or_after(box.left * x_scale, width), end_before(box.right * x_scale, width)};
}

// The cells the pixels of `pixels` read: both axes' samples grow with the pixel.
Span read_by(const Span& pixels, const AxisSamples& rows, const AxisSamples& columns) {
    // The span must not be empty, since its last pixel is looked up at end - 1. The first pixel
    // gives the lowest cell read and the last pixel the highest; the added 1 makes the end
    // exclusive.
    return {rows.first[static_cast<std::size_t>(pixels.first_row)],
            rows.second[static_cast<std::size_t>(pixels.end_row - 1)] + 1,
            columns.first[static_cast<std::size_t>(pixels.first_column)],
            columns.second[static_cast<std::size_t>(pixels.end_column - 1)] + 1};
}

// May come out with an end before its start when the spans do not meet; sum tests for that before
// it loops.
Span intersection(const Span& a, const Span& b) {
    return {std::max(a.first_row, b.first_row), std::min(a.end_row, b.end_row),
            std::max(a.first_column, b.first_column), std::min(a.end_column, b.end_column)};
}

// The pixels that read a cell of [cell, end): from the first d with cell <=
// second[d] up to the last with first[d] < end. Both indices
// grow with d.
std::pair<int, int> pixels_reading(const AxisSamples& axis, int cell, int end) {
    // With 2 cells over 4 pixels, first is 0 0 0 1 and second is 1 1 1 1. Cell range [0, 1) is
    // then read by pixels 0 to 2, and [1, 2) by all four.
    const auto first = std::lower_bound(axis.second.begin(), axis.second.end(), cell) - axis.second.begin();
    const auto last = std::lower_bound(axis.first.begin(), axis.first.end(), end) - axis.first.begin();
    // The larger of the two keeps the end from falling before the start.
    return {static_cast<int>(first), static_cast<int>(std::max(first, last))};
}

// sums[j] += coefficient x value(j) for j < columns, each cell's terms in
// order of k because the caller adds prototype after prototype. A float32
// row lies in one piece; quantized bytes are converted as ByteValues does,
// which the compiler can vectorise where a table lookup would not.
void add_float_row(float coefficient, const unsigned char* values, int columns, float* __restrict sums) {
    // Tensor bytes may lie at any alignment, hence the load through float32_at. The overload below
    // takes floats already gathered into planes_.
    for (int j = 0; j < columns; ++j) {
        sums[j] = sums[j] + coefficient * float32_at(values, static_cast<std::size_t>(j));
    }
}

void add_float_row(float coefficient, const float* __restrict values, int columns, float* __restrict sums) {
    for (int j = 0; j < columns; ++j) {
        sums[j] = sums[j] + coefficient * values[j];
    }
}

// Instantiated for signed and unsigned bytes. The conversion keeps the order of ByteValues,
// subtract, convert, then multiply, so both give the same floats: a stored 130 with zero point 128
// and scale 0.5 is 1.0.
template <typename Byte>
void add_byte_row(float coefficient, const Byte* values, int zero_point, float scale, int columns,
                  float* __restrict sums) {
    for (int j = 0; j < columns; ++j) {
        const float value = static_cast<float>(static_cast<int>(values[j]) - zero_point) * scale;
        sums[j] = sums[j] + coefficient * value;
    }
}

void add_row(const PrototypeFormat& format, float coefficient, const unsigned char* values, int columns,
             float* sums) {
    // The type is chosen once a row, which leaves the inner loops free of branches on it.
    switch (format.type) {
        case ElementType::kFloat32:
            add_float_row(coefficient, values, columns, sums);
            break;
        case ElementType::kUint8:
            add_byte_row(coefficient, values, format.zero_point, format.scale, columns, sums);
            break;
        case ElementType::kInt8:
            // The same bytes seen as signed: 0xFF has to count as -1 here, not as 255.
            add_byte_row(coefficient, reinterpret_cast<const signed char*>(values), format.zero_point, format.scale,
                         columns, sums);
            break;
    }
}

// Channel-last cells are turned prototype-major and into floats, a row of
// cells at a time, so that the sums run as channel-first float32 ones do.
template <typename Value>
void gather_row(std::size_t count, const Value& value, std::size_t columns, float* __restrict planes) {
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t j = 0; j < columns; ++j) {
            // With 32 prototypes and 10 columns, value 5 of cell 2 is read from 2 * 32 + 5 = 69
            // and stored at 5 * 10 + 2 = 52.
            planes[k * columns + j] = value(j * count + k);
        }
    }
}

// Picks the conversion for the element type and leaves the reordering to the template above. The
// output needs count * columns floats, which planes_ has because a row of cells is never wider
// than the grid.
void gather_row(const PrototypeFormat& format, const unsigned char* cells, int columns, float* planes) {
    const auto count = static_cast<std::size_t>(format.count);
    const auto n = static_cast<std::size_t>(columns);
    const float scale = format.scale;
    const int zero_point = format.zero_point;
    switch (format.type) {
        case ElementType::kFloat32:
            gather_row(count, [cells](std::size_t i) { return float32_at(cells, i); }, n, planes);
            break;
        case ElementType::kUint8:
            gather_row(count, [=](std::size_t i) { return static_cast<float>(static_cast<int>(cells[i]) - zero_point) * scale; },
                       n, planes);
            break;
        case ElementType::kInt8: {
            const auto* bytes = reinterpret_cast<const signed char*>(cells);
            gather_row(count, [=](std::size_t i) { return static_cast<float>(static_cast<int>(bytes[i]) - zero_point) * scale; },
                       n, planes);
            break;
        }
    }
}

}  // namespace

// For each output pixel, the two neighbouring cells it blends and their weights, by pixel centres.
// For 2 cells over 4 pixels, pixel 1 has source 0.5 * 1.5 - 0.5 = 0.25, so it takes 0.75 of cell 0
// and 0.25 of cell 1.
AxisSamples axis_samples(int cells, int pixels) {
    AxisSamples axis;
    // The source in double from the float32 ratio, as torch's interpolate
    // works it out: an all-float32 source puts pixels on the wrong side of
    // a cell where the ratio is inexact.
    const double scale = static_cast<float>(cells) / static_cast<float>(pixels);
    for (int d = 0; d < pixels; ++d) {
        // Pixels before the centre of the first cell would have a negative source; at 0 they take
        // that cell alone.
        const double source = std::max(scale * (d + 0.5) - 0.5, 0.0);
        const int first = std::min(static_cast<int>(source), cells - 1);
        const auto far = static_cast<float>(source - first);
        axis.first.push_back(first);
        // Past the centre of the last cell both indices name that cell. The weights still add up
        // to 1, so its value comes out unblended: pixel 3 of the example reads cell 1 twice.
        axis.second.push_back(std::min(first + 1, cells - 1));
        axis.near.push_back(1.0f - far);
        axis.far.push_back(far);
    }
    return axis;
}

// sums_ is sized for the whole grid and planes_ for one full row of it, the most a mask can need,
// so masks are written without allocating. The scales and sample tables start neutral or empty,
// and the factories below fill in what their plane uses.
MaskResampler::MaskResampler(MaskPlane plane, const PrototypeFormat& prototypes, int plane_width, int plane_height)
    : plane_(plane),
      prototypes_(prototypes),
      plane_width_(plane_width),
      plane_height_(plane_height),
      grid_x_scale_(1.0f),
      grid_y_scale_(1.0f),
      first_row_(0),
      first_column_(0),
      sums_(prototypes.cells()),
      planes_(static_cast<std::size_t>(prototypes.count) * static_cast<std::size_t>(prototypes.width)) {}

MaskResampler MaskResampler::on_grid(const PrototypeFormat& prototypes, int input_width, int input_height) {
    MaskResampler resampler(MaskPlane::kGrid, prototypes, prototypes.width, prototypes.height);
    resampler.grid_x_scale_ = static_cast<float>(prototypes.width) / static_cast<float>(input_width);
    resampler.grid_y_scale_ = static_cast<float>(prototypes.height) / static_cast<float>(input_height);
    return resampler;
}

MaskResampler MaskResampler::at_input(const PrototypeFormat& prototypes, int input_width, int input_height) {
    // Starts from the grid version because the box is still cut in grid cells, which needs the
    // same two scales; only then does the plane become the input.
    MaskResampler resampler = on_grid(prototypes, input_width, input_height);
    resampler.plane_ = MaskPlane::kInput;
    resampler.plane_width_ = input_width;
    resampler.plane_height_ = input_height;
    resampler.rows_ = axis_samples(prototypes.height, input_height);
    resampler.columns_ = axis_samples(prototypes.width, input_width);
    // Room for two resampled rows at the full plane width, the widest a window can be.
    resampler.across_.resize(2 * static_cast<std::size_t>(input_width));
    return resampler;
}

namespace {

// The cells of one axis the letterbox filled: its margin in cells cut as the
// letterbox places the frame, round(m - 0.1) before and round(m + 0.1) after.
std::pair<int, int> filled_cells(double centre, int cells, int input) {
    // With a centre of 80 in an input of 640 and 160 cells the margin is 20, and cells 20 to 139
    // are filled. A centre of 82 gives 20.5: round(20.4) = 20 cells are cut before and round(20.6)
    // = 21 after, so the odd cell goes to the far side.
    const double margin = centre * cells / input;
    const int first = static_cast<int>(std::nearbyint(margin - 0.1));
    const int end = cells - static_cast<int>(std::nearbyint(margin + 0.1));
    // At least one cell is kept, since axis_samples clamps to cells - 1 and would produce negative
    // indices for none.
    return end > first ? std::pair<int, int>{first, end} : std::pair<int, int>{first, first + 1};
}

}  // namespace

// The frame is stretched over the filled cells alone, so cells that hold padding are never blended
// into a mask.
MaskResampler MaskResampler::at_frame(const PrototypeFormat& prototypes, const FrameGeometry& geometry) {
    MaskResampler resampler(MaskPlane::kFrame, prototypes, geometry.upright_width(), geometry.upright_height());
    const auto [first_row, end_row] = filled_cells(geometry.centre_y, prototypes.height, geometry.input_height);
    const auto [first_column, end_column] = filled_cells(geometry.centre_x, prototypes.width, geometry.input_width);
    resampler.first_row_ = first_row;
    resampler.first_column_ = first_column;
    resampler.rows_ = axis_samples(end_row - first_row, resampler.plane_height_);
    resampler.columns_ = axis_samples(end_column - first_column, resampler.plane_width_);
    // The samples were counted from the start of the filled part. The shift makes them indices
    // into the whole grid, which is what read_by and sum work with.
    for (int& row : resampler.rows_.first) row += first_row;
    for (int& row : resampler.rows_.second) row += first_row;
    for (int& column : resampler.columns_.first) column += first_column;
    for (int& column : resampler.columns_.second) column += first_column;
    resampler.across_.resize(2 * static_cast<std::size_t>(resampler.plane_width_));
    return resampler;
}

// A window is clipped to the plane, so no single mask takes more bytes than this.
std::size_t MaskResampler::most_mask_bytes() const {
    return static_cast<std::size_t>(plane_width_) * static_cast<std::size_t>(plane_height_);
}

// Works out the pixels to write, the cells to sum and the cells those pixels read. The planes
// differ in where the box cuts: on the frame it cuts pixels after resampling, so every cell read
// is summed; on the input it cuts cells before resampling, so cells read outside the box count as
// 0.
MaskResampler::Plan MaskResampler::plan(const PlaneBox& box) const {
    if (plane_ == MaskPlane::kFrame) {
        const Span pixels = within(box, 1.0f, 1.0f, plane_width_, plane_height_);
        // read_by looks up the last pixel of its span, so an empty one has to leave before it.
        if (pixels.empty()) {
            return {window_of(pixels), pixels, pixels};
        }
        const Span read = read_by(pixels, rows_, columns_);
        return {window_of(pixels), read, read};
    }
    const Span cells = within(box, grid_x_scale_, grid_y_scale_, prototypes_.width, prototypes_.height);
    if (plane_ == MaskPlane::kGrid || cells.empty()) {
        return {window_of(cells), cells, cells};
    }
    // From cells back to pixels: each pixel that blends at least one cell of the box belongs to
    // the window, even when its other cell lies outside.
    const auto [top, bottom] = pixels_reading(rows_, cells.first_row, cells.end_row);
    const auto [left, right] = pixels_reading(columns_, cells.first_column, cells.end_column);
    const Span pixels{top, bottom, left, right};
    if (pixels.empty()) {
        return {window_of(pixels), pixels, pixels};
    }
    const Span read = read_by(pixels, rows_, columns_);
    // The read span can reach one cell past the box on a side. The intersection leaves such cells
    // unsummed, and they stay at the 0 that sum fills in.
    return {window_of(pixels), intersection(cells, read), read};
}

// Shares plan with write, so a caller can test the size against its memory first and rely on write
// producing exactly that window.
MaskWindow MaskResampler::window(const PlaneBox& box) const { return plan(box).window; }

void MaskResampler::sum(const float* coefficients, const Span& summed, const Span& read,
                        const unsigned char* prototypes) {
    const int columns = read.columns();
    // Clears the read span and no more, since the buffer still holds the sums of the mask before.
    // sums_ is packed to the read span: row by row, its first cell at index 0.
    std::fill(sums_.begin(), sums_.begin() + static_cast<std::ptrdiff_t>(columns) * read.rows(), 0.0f);
    if (summed.empty()) {
        return;
    }
    const int summed_columns = summed.columns();
    const std::size_t each = prototypes_.value_bytes();
    const bool last = prototypes_.channels == Channels::kLast;
    for (int row = summed.first_row; row < summed.end_row; ++row) {
        // The first summed cell inside the packed read span: when the read span starts at column
        // 24 and the summed one at 25, each row begins one float in.
        float* sums = sums_.data() + static_cast<std::size_t>(row - read.first_row) * static_cast<std::size_t>(columns) +
                      (summed.first_column - read.first_column);
        const unsigned char* first =
            prototypes + prototypes_.at(0, static_cast<std::size_t>(row), static_cast<std::size_t>(summed.first_column)) * each;
        // With the channels last, the values of one prototype lie count apart, so the row is
        // reordered first; planes_ then holds each prototype's row in one piece.
        if (last) {
            gather_row(prototypes_, first, summed_columns, planes_.data());
            for (std::size_t k = 0; k < static_cast<std::size_t>(prototypes_.count); ++k) {
                add_float_row(coefficients[k], planes_.data() + k * static_cast<std::size_t>(summed_columns), summed_columns,
                              sums);
            }
            continue;
        }
        // Prototype by prototype over the whole row, which keeps each cell's terms in order of k.
        // The next prototype's row lies one full grid of cells further on.
        for (std::size_t k = 0; k < static_cast<std::size_t>(prototypes_.count); ++k) {
            add_row(prototypes_, coefficients[k], first + k * prototypes_.cells() * each, summed_columns, sums);
        }
    }
}

// The output must have room for the bytes of the window, which are written row after row without
// padding.
MaskWindow MaskResampler::write(const float* coefficients, const PlaneBox& box, const unsigned char* prototypes,
                                unsigned char* out) {
    const Plan p = plan(box);
    const MaskWindow& w = p.window;
    if (w.bytes() == 0) {
        return w;
    }
    sum(coefficients, p.summed, p.read, prototypes);
    const auto read_columns = static_cast<std::size_t>(p.read.columns());
    const auto width = static_cast<std::size_t>(w.width);
    if (plane_ == MaskPlane::kGrid) {
        // On the grid the window and the read span are the same cells, so both run with one index.
        // A NaN sum is not above 0 and gives 0.
        for (std::size_t i = 0; i < w.bytes(); ++i) {
            out[i] = sums_[i] > 0.0f ? 1 : 0;
        }
        return w;
    }
    // The horizontal pass of the two grid rows a pixel row reads, kept while
    // the next pixel rows read them too.
    int held[2] = {-1, -1};
    // Blends one grid row horizontally into a row of window width. The tables hold grid columns,
    // so the start of the read span is taken off to index the packed sums.
    const auto pass = [&](int row, float* across) {
        const float* sums = sums_.data() + static_cast<std::size_t>(row - p.read.first_row) * read_columns;
        for (std::size_t j = 0; j < width; ++j) {
            const std::size_t x = static_cast<std::size_t>(w.left) + j;
            const float* near_cell = sums + (columns_.first[x] - p.read.first_column);
            const float* far_cell = sums + (columns_.second[x] - p.read.first_column);
            across[j] = columns_.near[x] * *near_cell + columns_.far[x] * *far_cell;
        }
    };
    // These pointers trade places as the window moves down, so a finished row changes its role
    // without being copied.
    float* upper = across_.data();
    float* lower = across_.data() + width;
    for (int y = w.top; y < w.top + w.height; ++y) {
        const int top = rows_.first[static_cast<std::size_t>(y)];
        const int bottom = rows_.second[static_cast<std::size_t>(y)];
        if (held[0] != top) {
            // When one pixel row reads grid rows 0 and 1 and the next reads 1 and 2, row 1 is
            // already in lower. The swap makes it the upper row, and row 2 is the only one left to
            // work out.
            if (held[1] == top) {
                std::swap(upper, lower);
                held[0] = top;
                // After the swap lower holds the outdated row, so it is marked as holding none and
                // gets filled below.
                held[1] = -1;
            } else {
                pass(top, upper);
                held[0] = top;
            }
        }
        // At the bottom edge both indices can name the same grid row; it is then computed into
        // lower as well, so that the blend always has two valid rows.
        if (held[1] != bottom) {
            pass(bottom, lower);
            held[1] = bottom;
        }
        const float near = rows_.near[static_cast<std::size_t>(y)];
        const float far = rows_.far[static_cast<std::size_t>(y)];
        unsigned char* line = out + static_cast<std::size_t>(y - w.top) * width;
        for (std::size_t j = 0; j < width; ++j) {
            // The threshold comes after the vertical blend, so the outline follows the
            // interpolated sums and not the edges of the grid cells.
            line[j] = near * upper[j] + far * lower[j] > 0.0f ? 1 : 0;
        }
    }
    return w;
}

// The window must lie within the picture, as nothing is clipped here; overlay_masks checks that
// before it draws.
void overlay_mask(const MaskWindow& window, const unsigned char* mask, const MaskColour& colour,
                  unsigned char* picture, std::size_t stride) {
    const unsigned alpha = colour.alpha;
    const unsigned keep = 255u - alpha;
    // The added 127 rounds the division by 255 to the nearest value. Red 200 at alpha 128 over 100
    // gives (25600 + 127 + 100 * 127) / 255 = 150.
    const unsigned tint[3] = {colour.red * alpha + 127u, colour.green * alpha + 127u, colour.blue * alpha + 127u};
    const auto width = static_cast<std::size_t>(window.width);
    for (std::size_t r = 0; r < static_cast<std::size_t>(window.height); ++r) {
        unsigned char* pixel = picture + (static_cast<std::size_t>(window.top) + r) * stride +
                               static_cast<std::size_t>(window.left) * 4;
        const unsigned char* inside = mask + r * width;
        for (std::size_t j = 0; j < width; ++j, pixel += 4) {
            if (inside[j] != 0) {
                // The fourth byte, the picture's own alpha, is left as it is. The largest sum is
                // 255 * 255 + 127, which still divides to 255, so the cast loses nothing.
                for (std::size_t c = 0; c < 3; ++c) {
                    pixel[c] = static_cast<unsigned char>((tint[c] + pixel[c] * keep) / 255u);
                }
            }
        }
    }
}

}  // namespace lumeno
