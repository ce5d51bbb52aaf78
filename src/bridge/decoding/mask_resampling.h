// A detection's mask in the plane the app draws it in: the prototype grid,
// the network input or the upright frame. Each mask is stored over its
// window only, one byte a pixel (1 inside, 0 outside), row after row, in
// memory the caller fixed at set-up. No JNI here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame_geometry.h"
#include "prototypes.h"

namespace lumeno {

enum class MaskPlane { kGrid, kInput, kFrame };

// A box's edges in a plane's pixels: x from left up to right, y likewise.
struct PlaneBox {
    float left;
    float top;
    float right;
    float bottom;
};

// The pixels of a plane a mask is stored over: columns left to
// left + width - 1, rows top to top + height - 1. Empty for a box that
// covers no pixel.
struct MaskWindow {
    int left;
    int top;
    int width;
    int height;

    constexpr std::size_t bytes() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
};

// Rows [first_row, end_row) and columns [first_column, end_column) of the
// grid or of a plane.
struct Span {
    int first_row;
    int end_row;
    int first_column;
    int end_column;

    constexpr bool empty() const { return first_row >= end_row || first_column >= end_column; }
    constexpr int rows() const { return end_row - first_row; }
    constexpr int columns() const { return end_column - first_column; }
};

// Where one plane axis samples the grid: plane pixel d reads cells first[d]
// and second[d] with the weights near[d] and far[d].
struct AxisSamples {
    std::vector<int> first;
    std::vector<int> second;
    std::vector<float> near;
    std::vector<float> far;
};

// Bilinear with half-pixel centres from `cells` grid cells to `pixels`
// pixels: source = (d + 0.5) x (cells / pixels) - 0.5, the ratio in float32
// and the rest in double, a negative source taken as 0; first = the source's
// whole part, second the next cell but at most the last, far = source -
// first rounded to float32, near = 1 - far in float32.
AxisSamples axis_samples(int cells, int pixels);

// Set up once for a plane, then one mask at a time; it keeps the sums of the
// mask being made, so one call at a time uses it.
//
// On the grid: cell (r, c) is inside when x1' <= c < x2' and y1' <= r < y2'
// (the box's corners times the grid's size over the input's, as floats) and
// its sum over k, in order of k, of coefficient k x prototype k is above 0;
// the window is those cells.
//
// At the input size: the grid sums within the box scaled to the grid as
// above and 0 outside it, sampled by axis_samples on each axis, a pixel's
// value near_y x (near_x x s(y0, x0) + far_x x s(y0, x1)) + far_y x (near_x x
// s(y1, x0) + far_x x s(y1, x1)) in float32 in that order, inside when above
// 0. The window is every pixel that reads a cell within the box: each pixel
// outside it is 0 by that rule.
//
// At the frame size: the cells the letterbox filled (its margins in cells,
// dw x grid width / input width, cut as the letterbox places the frame:
// round(m - 0.1) cells off the left, round(m + 0.1) off the right; rows
// likewise), sampled as above onto the upright frame, every sum taken; a
// pixel (x, y) is inside when left <= x < right and top <= y < bottom of the
// box in frame pixels and its value is above 0. The window is the box's
// pixels, clipped to the frame.
class MaskResampler {
public:
    // For the grid or the input plane.
    static MaskResampler on_grid(const PrototypeFormat& prototypes, int input_width, int input_height);
    static MaskResampler at_input(const PrototypeFormat& prototypes, int input_width, int input_height);
    // For the upright frame (the crop, when there is one) of `geometry`.
    static MaskResampler at_frame(const PrototypeFormat& prototypes, const FrameGeometry& geometry);

    MaskPlane plane() const { return plane_; }
    int plane_width() const { return plane_width_; }
    int plane_height() const { return plane_height_; }
    // The most bytes one mask can take: the whole plane.
    std::size_t most_mask_bytes() const;

    // The window of a box: in input pixels for the grid and the input plane,
    // in upright frame pixels for the frame plane.
    MaskWindow window(const PlaneBox& box) const;

    // Writes window(box).bytes() bytes at `out` and returns the window.
    // `coefficients` holds the detection's prototypes.count mask
    // coefficients; `prototypes` the tensor as the format set up says.
    MaskWindow write(const float* coefficients, const PlaneBox& box, const unsigned char* prototypes,
                     unsigned char* out);

private:
    // A mask's window, the grid cells it sums and the cells its pixels read;
    // the read cells outside the summed ones are 0.
    struct Plan {
        MaskWindow window;
        Span summed;
        Span read;
    };

    MaskResampler(MaskPlane plane, const PrototypeFormat& prototypes, int plane_width, int plane_height);
    Plan plan(const PlaneBox& box) const;
    // sums_ over `read`, row after row.
    void sum(const float* coefficients, const Span& summed, const Span& read, const unsigned char* prototypes);

    MaskPlane plane_;
    PrototypeFormat prototypes_;
    int plane_width_;
    int plane_height_;
    float grid_x_scale_;  // grid cells per input pixel, for a box's cells
    float grid_y_scale_;
    int first_row_;  // the grid cells sampled onto the plane
    int first_column_;
    AxisSamples rows_;
    AxisSamples columns_;
    std::vector<float> sums_;
    std::vector<float> planes_;          // a row of channel-last cells, prototype-major
    std::vector<float> across_;          // the horizontal pass of two grid rows
};

// The colour a class's masks are drawn in, and at what opacity out of 255.
struct MaskColour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
};

// Blends a mask's inside pixels into an ARGB_8888 picture of the plane
// (bytes R, G, B, A a pixel, as Bitmap.copyPixelsFromBuffer takes it,
// `stride` bytes a row): each of R, G and B becomes (colour x alpha + pixel x
// (255 - alpha) + 127) / 255 in integers; A is left as it is.
void overlay_mask(const MaskWindow& window, const unsigned char* mask, const MaskColour& colour,
                  unsigned char* picture, std::size_t stride);

}  // namespace lumeno
