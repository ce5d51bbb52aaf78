// MaskResampler held to the whole-plane references bit for bit: every byte of
// the plane, the window's bytes where the fast form wrote them and 0 outside.
#include "mask_resampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "literal_masks.h"

namespace lumeno {
namespace {

// One prototype tensor in the byte layout its format describes, with one coefficient for each
// prototype.
struct Grid {
    PrototypeFormat format;
    std::vector<unsigned char> bytes;
    std::vector<float> coefficients;
};

// Height comes before width here, while the resampler's factories take width first. By the usual
// (value - zero point) * scale, uint8 spans -8 to 7.9375 and int8 -8.1875 to 7.75, so both signs
// occur.
PrototypeFormat format_of(int count, int height, int width, Channels channels, ElementType type) {
    const bool quantized = type != ElementType::kFloat32;
    return {count, height, width, channels, type, quantized ? 0.0625f : 1.0f, type == ElementType::kUint8 ? 128 : 3};
}

// Prototypes and coefficients whose sums change sign across the grid, as a
// real segmentation output's do.
Grid random_grid(const PrototypeFormat& format, std::mt19937& random) {
    // The byte count is an optional and is read without a check, so a format given here must be
    // one that has a size.
    Grid grid{format, std::vector<unsigned char>(*format.bytes()), {}};
    std::normal_distribution<float> normal(0.0f, 1.0f);
    if (format.type == ElementType::kFloat32) {
        for (std::size_t i = 0; i < grid.bytes.size() / sizeof(float); ++i) {
            const float value = normal(random);
            std::memcpy(grid.bytes.data() + i * sizeof value, &value, sizeof value);
        }
    } else {
        // Drawn as int because the standard does not allow character types in this distribution.
        // For int8 the same 256 patterns are read as signed values.
        std::uniform_int_distribution<int> byte(0, 255);
        for (unsigned char& b : grid.bytes) {
            b = static_cast<unsigned char>(byte(random));
        }
    }
    for (int k = 0; k < format.count; ++k) {
        grid.coefficients.push_back(normal(random));
    }
    return grid;
}

// The fast form's window laid on a plane of zeros.
std::vector<unsigned char> plane_of(MaskResampler& resampler, const Grid& grid, const PlaneBox& box,
                                    MaskWindow* window_out = nullptr) {
    // The window is asked for first because the caller of write must supply a buffer of that size;
    // write then has to report the same window.
    const MaskWindow expected = resampler.window(box);
    // One byte more than the window serves as a guard and keeps the buffer from being empty when
    // the window is. The 0xA5 fill also exposes unwritten bytes inside the window, since they fail
    // the 0 or 1 check below.
    std::vector<unsigned char> window(expected.bytes() + 1, 0xA5);
    const MaskWindow window_made = resampler.write(grid.coefficients.data(), box, grid.bytes.data(), window.data());
    EXPECT_EQ(window_made.left, expected.left);
    EXPECT_EQ(window_made.top, expected.top);
    EXPECT_EQ(window_made.width, expected.width);
    EXPECT_EQ(window_made.height, expected.height);
    EXPECT_EQ(window.back(), 0xA5) << "written past the window";
    // The largest mask is the whole plane, so this figure bounds each window and also sizes the
    // plane below.
    EXPECT_LE(expected.bytes(), resampler.most_mask_bytes());
    std::vector<unsigned char> plane(resampler.most_mask_bytes(), 0);
    // The position of an empty window is not checked: for a box outside the plane only the lack of
    // bytes matters.
    if (expected.bytes() > 0) {
        EXPECT_GE(expected.left, 0);
        EXPECT_GE(expected.top, 0);
        EXPECT_LE(expected.left + expected.width, resampler.plane_width());
        EXPECT_LE(expected.top + expected.height, resampler.plane_height());
    }
    for (int r = 0; r < expected.height; ++r) {
        for (int c = 0; c < expected.width; ++c) {
            // The window is packed row after row at its own width, with no padding.
            const unsigned char byte = window[static_cast<std::size_t>(r * expected.width + c)];
            EXPECT_TRUE(byte == 0 || byte == 1);
            plane[static_cast<std::size_t>((expected.top + r) * resampler.plane_width() + expected.left + c)] = byte;
        }
    }
    if (window_out != nullptr) {
        *window_out = expected;
    }
    return plane;
}

// A single number keeps a failure readable where a printed plane could run to two million bytes.
// Unequal sizes add both sizes to the count, so a plane of the wrong size can never come out as 0.
std::size_t differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    std::size_t count = a.size() == b.size() ? 0 : a.size() + b.size();
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

std::size_t inside(const std::vector<unsigned char>& mask) {
    std::size_t count = 0;
    // Adding the bytes counts the inside pixels only because plane_of has checked that each is 0
    // or 1.
    for (unsigned char byte : mask) count += byte;
    return count;
}

// The whole grid's mask as write_details defines it, from the input plane's rule with the crop at the cells.
std::vector<unsigned char> literal_grid_mask(const Grid& grid, const PlaneBox& box, int input_width, int input_height) {
    const std::vector<float> sums = literal_grid_sums(grid.coefficients.data(), grid.bytes.data(), grid.format);
    // The scale and the scaled edges stay in float32; working them in double could move an edge
    // across a cell and change a bit.
    const float x_scale = static_cast<float>(grid.format.width) / static_cast<float>(input_width);
    const float y_scale = static_cast<float>(grid.format.height) / static_cast<float>(input_height);
    std::vector<unsigned char> mask(sums.size());
    for (int r = 0; r < grid.format.height; ++r) {
        for (int c = 0; c < grid.format.width; ++c) {
            const auto x = static_cast<float>(c), y = static_cast<float>(r);
            // Cells are taken at their index, left and top included, right and bottom not. With 16
            // cells on 64 pixels, a box from 16 to 40 scales to 4 and 10 and keeps cells 4 to 9. A
            // NaN edge fails its comparison, so nothing is within.
            const bool within = box.left * x_scale <= x && x < box.right * x_scale && box.top * y_scale <= y &&
                                y < box.bottom * y_scale;
            const std::size_t i = static_cast<std::size_t>(r * grid.format.width + c);
            // A sum of exactly 0 counts as outside.
            mask[i] = within && sums[i] > 0.0f ? 1 : 0;
        }
    }
    return mask;
}

// Both pairs put height before width, the reverse of the order in which at_input and on_grid take
// the input size.
struct InputCase {
    const char* name;
    int grid_height;
    int grid_width;
    int input_height;
    int input_width;
};

// Covers a whole scale of 4, uneven scales, a plane smaller than its grid, and a grid whose only
// cell is both neighbours of each pixel.
const InputCase kInputCases[] = {
    {"grid 160 at 640", 160, 160, 640, 640},
    {"rectangular input", 96, 160, 384, 640},
    {"odd grid and input", 7, 11, 37, 50},
    {"input smaller than the grid", 13, 9, 10, 4},
    {"one cell", 1, 1, 5, 3},
};

// The boxes scale with the plane, so one table serves each size. The one-pixel box holds exactly
// one whole x and y even when half the side is a fraction: 18.5 to 19.5 keeps 19. The last four
// boxes must give an empty mask.
std::vector<PlaneBox> boxes_for(int width, int height) {
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    return {
        {0.3f * w, 0.2f * h, 0.7f * w, 0.9f * h},   // inside
        {0.0f, 0.0f, w, h},                           // the whole plane
        {-25.0f, -3.5f, 0.4f * w, 0.3f * h},         // across the top left edges
        {0.6f * w, 0.5f * h, w + 40.0f, h + 0.25f},  // across the bottom right edges
        {0.5f * w, 0.5f * h, 0.5f * w + 1.0f, 0.5f * h + 1.0f},  // one pixel
        {w - 1.0f, h - 1.0f, w, h},                  // the last pixel
        {w + 1.0f, 0.0f, w + 9.0f, h},                // outside on the right
        {-9.0f, -9.0f, -1.0f, -1.0f},                 // outside on the top left
        {0.5f * w, 0.2f * h, 0.5f * w, 0.8f * h},     // no width
        {NAN, 0.0f, w, h},                            // NaN edge
    };
}

using Layout = std::pair<Channels, ElementType>;
// Other tests index this table: 0 is float32 channels first, 5 is int8 channels last, and the
// random test draws from 0 to 5. Reordering or adding entries means changing those too.
const Layout kLayouts[] = {
    {Channels::kFirst, ElementType::kFloat32}, {Channels::kLast, ElementType::kFloat32},
    {Channels::kFirst, ElementType::kUint8},   {Channels::kLast, ElementType::kUint8},
    {Channels::kFirst, ElementType::kInt8},    {Channels::kLast, ElementType::kInt8},
};

TEST(MaskResampling, InputPlaneIsTheReferenceOverATableOfSizesBoxesAndLayouts) {
    // One generator runs through the whole table, so a new case changes the data of the cases
    // after it.
    std::mt19937 random(32);
    for (const InputCase& size : kInputCases) {
        for (const Layout& layout : kLayouts) {
            const Grid grid =
                random_grid(format_of(5, size.grid_height, size.grid_width, layout.first, layout.second), random);
            // One resampler serves all ten boxes in turn, so anything a box left behind in it
            // would spoil the next result.
            MaskResampler resampler = MaskResampler::at_input(grid.format, size.input_width, size.input_height);
            ASSERT_EQ(resampler.most_mask_bytes(),
                      static_cast<std::size_t>(size.input_width) * static_cast<std::size_t>(size.input_height));
            for (const PlaneBox& box : boxes_for(size.input_width, size.input_height)) {
                SCOPED_TRACE(std::string(size.name) + ", box " + std::to_string(box.left) + " " +
                             std::to_string(box.top) + " " + std::to_string(box.right) + " " + std::to_string(box.bottom));
                const std::vector<unsigned char> expected = literal_input_mask(
                    grid.coefficients.data(), box, grid.bytes.data(), grid.format, size.input_width, size.input_height);
                // Comparing whole planes also checks the window: if it were too small, a pixel the
                // reference sets would be missing and count as a difference.
                EXPECT_EQ(differing(plane_of(resampler, grid, box), expected), 0u);
            }
        }
    }
}

TEST(MaskResampling, GridPlaneIsTheCellsWithinTheBox) {
    std::mt19937 random(7);
    for (const InputCase& size : kInputCases) {
        for (const Layout& layout : kLayouts) {
            const Grid grid =
                random_grid(format_of(4, size.grid_height, size.grid_width, layout.first, layout.second), random);
            // The plane here is the grid itself; the input size is still needed because boxes
            // arrive in input pixels and are scaled to cells.
            MaskResampler resampler = MaskResampler::on_grid(grid.format, size.input_width, size.input_height);
            for (const PlaneBox& box : boxes_for(size.input_width, size.input_height)) {
                SCOPED_TRACE(size.name);
                EXPECT_EQ(differing(plane_of(resampler, grid, box),
                                    literal_grid_mask(grid, box, size.input_width, size.input_height)),
                          0u);
            }
        }
    }
}

// The input plane's window is the box grown by what the interpolation
// reaches: at 4 pixels a cell, the cells of a box from 16 to 40 are 4 to 9,
// read by pixels 14 to 41.
TEST(MaskResampling, InputWindowIsThePixelsThatReadTheBoxCells) {
    const PrototypeFormat format = format_of(1, 16, 16, Channels::kFirst, ElementType::kFloat32);
    const MaskResampler resampler = MaskResampler::at_input(format, 64, 64);
    // Pixel d reads around (d + 0.5) / 4 - 0.5. Pixel 13 gives 2.875 and reads cells 2 and 3,
    // pixel 14 gives 3.125 and is the first to touch cell 4. Pixel 41 gives 9.875 and still reads
    // cell 9, pixel 42 gives 10.125 and does not. That makes 41 - 14 + 1 = 28 columns.
    const MaskWindow window = resampler.window({16.0f, 0.0f, 40.0f, 64.0f});
    EXPECT_EQ(window.left, 14);
    EXPECT_EQ(window.width, 28);
    EXPECT_EQ(window.top, 0);
    // The box already fills the height, so growing it is cut off at the plane.
    EXPECT_EQ(window.height, 64);
    // On the grid nothing is interpolated, so the window is the box's cells with no growth.
    const MaskWindow cells = MaskResampler::on_grid(format, 64, 64).window({16.0f, 0.0f, 40.0f, 64.0f});
    EXPECT_EQ(cells.left, 4);
    EXPECT_EQ(cells.width, 6);
}

// Half-pixel centres, the negative source taken as 0 and the last cell
// clamped, held to hand-worked weights: 4 cells on 10 pixels, scale 0.4.
TEST(MaskResampling, AxisSamplesAreTheHalfPixelRule) {
    const AxisSamples axis = axis_samples(4, 10);
    // The sources are -0.3 taken as 0, then 0.1, 0.5, 0.9, 1.3, 1.7, 2.1, 2.5, 2.9 and 3.3; their
    // whole parts are the first cells.
    const std::vector<int> first{0, 0, 0, 0, 1, 1, 2, 2, 2, 3};
    // The next cell, held at 3. From pixel 6 on it no longer rises, and for pixel 9 both
    // neighbours are the same cell.
    const std::vector<int> second{1, 1, 1, 1, 2, 2, 3, 3, 3, 3};
    EXPECT_EQ(axis.first, first);
    EXPECT_EQ(axis.second, second);
    for (int d = 0; d < 10; ++d) {
        // The scale is rounded to float32 first and only then widened, while the rest is worked in
        // double. A plain 0.4 in double is a slightly different number and could change the last
        // bit of a weight.
        const double source = std::max(static_cast<double>(0.4f) * (d + 0.5) - 0.5, 0.0);
        EXPECT_EQ(bits_of(axis.far[static_cast<std::size_t>(d)]),
                  bits_of(static_cast<float>(source - first[static_cast<std::size_t>(d)])))
            << d;
        // The near weight is taken from the rounded far weight in float32, not from the double
        // source, which can differ in the last bit.
        EXPECT_EQ(bits_of(axis.near[static_cast<std::size_t>(d)]), bits_of(1.0f - axis.far[static_cast<std::size_t>(d)]))
            << d;
    }
    EXPECT_EQ(bits_of(axis.far[0]), bits_of(0.0f));  // -0.3 taken as 0
    // 7 cells on 37 pixels: pixel 18's source is 3 + 1.2e-7 in double, 3 in float32.
    EXPECT_EQ(bits_of(axis_samples(7, 37).far[18]), bits_of(static_cast<float>(static_cast<double>(7.0f / 37.0f) * 18.5 - 0.5 - 3)));
    // Guards the case itself: were the source worked in float32 this weight would be 0, and the
    // check above could not tell the two apart.
    EXPECT_NE(axis_samples(7, 37).far[18], 0.0f);
}

// The families' letterbox of a frame (its crop, when given, from 3, 2) into W x H, as FrameGeometry.java computes it.
FrameGeometry letterbox(int frame_width, int frame_height, int rotation, int input_width, int input_height,
                        int crop_width = 0, int crop_height = 0) {
    // A crop width of 0 means no crop, and the whole frame is used from 0, 0.
    const bool cropped = crop_width > 0;
    FrameGeometry g{frame_width, frame_height, rotation, cropped ? 3 : 0, cropped ? 2 : 0,
                    cropped ? crop_width : frame_width, cropped ? crop_height : frame_height, input_width, input_height,
                    Fit::kLetterbox, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f};
    // The upright sizes are asked of the geometry, so its crop and rotation must be set before
    // this; the resize and padding follow from them.
    const int w = g.upright_width(), h = g.upright_height();
    // The smaller ratio lets both sides fit. For 1920 x 1080 into 640 it is 1/3, not 0.59, which
    // gives 640 x 360 with 140 rows of margin above.
    const double r = std::min(static_cast<double>(input_width) / w, static_cast<double>(input_height) / h);
    g.resized_width = static_cast<int>(std::nearbyint(w * r));
    g.resized_height = static_cast<int>(std::nearbyint(h * r));
    const double dw = (input_width - g.resized_width) / 2.0, dh = (input_height - g.resized_height) / 2.0;
    // Taking off 0.1 sends a half margin down. A frame of 1001 x 333 into 640 resizes to 213 rows
    // and leaves 213.5 on each side: 213.4 rounds to 213, whereas 213.5 would round to the even
    // 214.
    g.pad_left = static_cast<int>(std::nearbyint(dw - 0.1));
    g.pad_top = static_cast<int>(std::nearbyint(dh - 0.1));
    // The centring offsets keep the half pixel that the whole pads drop: 213.5 beside a pad of 213
    // in that example.
    g.centre_x = static_cast<float>(dw);
    g.centre_y = static_cast<float>(dh);
    g.gain_x = g.gain_y = static_cast<float>(r);
    return g;
}

FrameGeometry stretch(int frame_width, int frame_height, int input_width, int input_height) {
    return {frame_width, frame_height, 0, 0, 0, frame_width, frame_height, input_width, input_height, Fit::kStretch,
            input_width, input_height, 0, 0, 0.0f, 0.0f,
            static_cast<float>(input_width) / static_cast<float>(frame_width),
            static_cast<float>(input_height) / static_cast<float>(frame_height)};
}

struct FrameCase {
    const char* name;
    FrameGeometry geometry;
    int grid_height;
    int grid_width;
};

TEST(MaskResampling, FramePlaneIsTheReferenceOverATableOfGeometries) {
    // The geometry takes the input width first, but the grid sizes after it are height, then
    // width: an input 384 wide and 640 high goes with a grid 160 high and 96 wide.
    const FrameCase cases[] = {
        {"1920 x 1080 into 640", letterbox(1920, 1080, 0, 640, 640), 160, 160},
        {"turned a quarter", letterbox(1920, 1080, 90, 640, 640), 160, 160},
        {"odd frame, margins of fractional cells", letterbox(1001, 333, 0, 640, 640), 160, 160},
        {"a crop, turned", letterbox(1280, 720, 180, 640, 640, 1001, 700), 160, 160},
        {"rectangular input", letterbox(720, 1280, 0, 384, 640), 160, 96},
        {"stretched", stretch(300, 200, 640, 640), 160, 160},
        {"small odd grid", letterbox(45, 19, 270, 37, 50), 11, 7},
    };
    std::mt19937 random(1080);
    for (const FrameCase& frame : cases) {
        // These two layouts differ in both channel order and element type.
        for (const Layout& layout : {kLayouts[0], kLayouts[5]}) {
            const Grid grid =
                random_grid(format_of(3, frame.grid_height, frame.grid_width, layout.first, layout.second), random);
            MaskResampler resampler = MaskResampler::at_frame(grid.format, frame.geometry);
            // The frame's plane is the upright one, after crop and turn, so boxes and masks are in
            // those coordinates and not in the sensor's.
            ASSERT_EQ(resampler.plane_width(), frame.geometry.upright_width());
            ASSERT_EQ(resampler.plane_height(), frame.geometry.upright_height());
            for (const PlaneBox& box : boxes_for(resampler.plane_width(), resampler.plane_height())) {
                SCOPED_TRACE(std::string(frame.name) + ", box " + std::to_string(box.left) + " " +
                             std::to_string(box.top) + " " + std::to_string(box.right) + " " +
                             std::to_string(box.bottom));
                MaskWindow window{};
                const std::vector<unsigned char> made = plane_of(resampler, grid, box, &window);
                EXPECT_EQ(differing(made, literal_frame_mask(grid.coefficients.data(), box, grid.bytes.data(),
                                                             grid.format, frame.geometry)),
                          0u);
            }
        }
    }
}

// At 1920 x 1080 into 640 the frame fills rows 35 to 124 of a 160-cell grid:
// a grid that is 1 there and -1 in the margins is inside everywhere on the
// frame; with one more row on either side the edge rows would blend in -1.
TEST(MaskResampling, FramePlaneReadsOnlyTheCellsTheLetterboxFilled) {
    const PrototypeFormat format = format_of(1, 160, 160, Channels::kFirst, ElementType::kFloat32);
    // With one prototype and a coefficient of 1, the sums are the grid's own values and their sign
    // can be read straight from the rows.
    Grid grid{format, std::vector<unsigned char>(*format.bytes()), {1.0f}};
    for (int r = 0; r < 160; ++r) {
        for (int c = 0; c < 160; ++c) {
            // The margin of 140 pixels is 35 cells at 4 pixels each, and the picture ends at (140
            // + 360) / 4 = 125, which is not included.
            const float value = r >= 35 && r < 125 ? 1.0f : -1.0f;
            std::memcpy(grid.bytes.data() + static_cast<std::size_t>(r * 160 + c) * sizeof value, &value, sizeof value);
        }
    }
    MaskResampler resampler = MaskResampler::at_frame(format, letterbox(1920, 1080, 0, 640, 640));
    const std::vector<unsigned char> made = plane_of(resampler, grid, {0.0f, 0.0f, 1920.0f, 1080.0f});
    // One cell row read from the margin would turn edge pixels negative, so the full count is the
    // proof that none was.
    EXPECT_EQ(inside(made), 1920u * 1080u);
    // The box cuts at left <= x < right: 10.5 to 12 keeps x = 11 only.
    EXPECT_EQ(inside(plane_of(resampler, grid, {10.5f, 0.0f, 12.0f, 1.0f})), 1u);
    // On the frame the window is cut to the box, starting at the first whole x not below 10.5; it
    // is not grown as the input plane's window is.
    EXPECT_EQ(resampler.window({10.5f, 0.0f, 12.0f, 1.0f}).left, 11);
}

// Random sizes, boxes, layouts and geometries: the fast forms against the references.
TEST(MaskResampling, RandomisedAgainstTheReferences) {
    std::mt19937 random(2027);
    // Sides from 1 upwards on both the grid and the input give shrinking, growing and single-cell
    // axes.
    std::uniform_int_distribution<int> grid_side(1, 24), input_side(1, 90), count(1, 6), layout(0, 5), turn(0, 3);
    // Fractions of the plane's side, from a fifth before it to a fifth past it, so boxes cross the
    // edges and some lie wholly outside.
    std::uniform_real_distribution<float> edge(-0.2f, 1.2f);
    for (int iteration = 0; iteration < 300; ++iteration) {
        // The standard fixes the generator's numbers but not how distributions use them, so an
        // iteration names the same case only with the same library.
        SCOPED_TRACE(iteration);
        const Layout l = kLayouts[layout(random)];
        const Grid grid = random_grid(format_of(count(random), grid_side(random), grid_side(random), l.first, l.second),
                                      random);
        const int input_width = input_side(random), input_height = input_side(random);
        const auto box_in = [&](int width, int height) {
            const float a = edge(random) * static_cast<float>(width), b = edge(random) * static_cast<float>(width);
            const float c = edge(random) * static_cast<float>(height), d = edge(random) * static_cast<float>(height);
            // The draws are put in order, so left is never past right nor top past bottom; an
            // empty box can still come from one outside the plane.
            return PlaneBox{std::min(a, b), std::min(c, d), std::max(a, b), std::max(c, d)};
        };
        MaskResampler at_input = MaskResampler::at_input(grid.format, input_width, input_height);
        const PlaneBox box = box_in(input_width, input_height);
        EXPECT_EQ(differing(plane_of(at_input, grid, box),
                            literal_input_mask(grid.coefficients.data(), box, grid.bytes.data(), grid.format,
                                               input_width, input_height)),
                  0u);
        // Thin frames can round away: 90 x 1 into 5 x 5 has a ratio of 1/18, and the height 0.06
        // becomes 0 rows. The fast form and the reference have to agree there as well.
        const FrameGeometry geometry = letterbox(input_side(random), input_side(random), 90 * turn(random),
                                                 input_width, input_height);
        MaskResampler at_frame = MaskResampler::at_frame(grid.format, geometry);
        // A new box is drawn because the first was scaled to the input plane, not to the upright
        // frame.
        const PlaneBox frame_box = box_in(geometry.upright_width(), geometry.upright_height());
        EXPECT_EQ(differing(plane_of(at_frame, grid, frame_box),
                            literal_frame_mask(grid.coefficients.data(), frame_box, grid.bytes.data(), grid.format,
                                               geometry)),
                  0u);
    }
}

TEST(MaskResampling, OverlayBlendsInsidePixelsInIntegers) {
    // Two pixels in a row of three, the picture 3 wide with a stride of 16 bytes.
    std::vector<unsigned char> picture(32, 0);
    // Distinct values make a write to the wrong byte visible; from byte 26 on they wrap past 255.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<unsigned char>(10 * i);
    // The blend reads the old pixel, so the expected bytes must come from a copy made before the
    // overlay.
    const std::vector<unsigned char> before = picture;
    const unsigned char mask[] = {1, 0};
    // The window starts at column 1 of row 1, so its first pixel is at byte 16 + 4 = 20. The mask
    // keeps that pixel and leaves out the next, at byte 24.
    overlay_mask({1, 1, 2, 1}, mask, {255, 0, 100, 64}, picture.data(), 16);
    const auto blended = [](unsigned colour, unsigned pixel) {
        // The pixel's weight is 255 - 64 = 191, and adding 127 before the division rounds to
        // nearest. Byte 20 holds 200: (255 * 64 + 200 * 191 + 127) / 255 = 54647 / 255, which
        // gives 214.
        return static_cast<unsigned char>((colour * 64u + pixel * 191u + 127u) / 255u);
    };
    std::vector<unsigned char> expected = before;
    expected[20] = blended(255, before[20]);
    expected[21] = blended(0, before[21]);
    expected[22] = blended(100, before[22]);
    EXPECT_EQ(picture, expected);  // alpha byte 23 and the outside pixel 24 untouched
    const unsigned char full[] = {1};
    // At alpha 255 the old pixel has weight 0 and the colour comes out exact: (7 * 255 + 127) /
    // 255 is 7.
    overlay_mask({0, 0, 1, 1}, full, {7, 8, 9, 255}, picture.data(), 16);
    EXPECT_EQ(picture[0], 7);
    EXPECT_EQ(picture[1], 8);
    EXPECT_EQ(picture[2], 9);
    // The picture's own alpha is kept even under an opaque colour.
    EXPECT_EQ(picture[3], before[3]);
}

}  // namespace
}  // namespace lumeno
