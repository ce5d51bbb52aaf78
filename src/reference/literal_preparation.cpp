/*
 * Converts RGBA or YUV pixels to a packed RgbImage, and turns such an image into the bytes of an
 * input tensor. The frame that literal_input takes can come from either conversion; it then
 * finishes a whole intermediate image at one stage before the next reads it. Crop offsets are in
 * frame coordinates, while the resized and padded sizes apply after the turns, so the stages
 * cannot trade places. Nothing here checks bounds: sizes, strides and geometry have to agree with
 * the buffers.
 */
#include "literal_preparation.h"

#include <cstring>

#include "resize_taps.h"
#include "yuv_to_rgb.h"

namespace lumeno {

namespace {

// The cast comes first so that the whole offset is computed in size_t, not in int.
std::uint8_t& at(RgbImage& image, int x, int y, int c) {
    return image.bytes[(static_cast<std::size_t>(y) * image.width + x) * kChannels + c];
}

std::uint8_t at(const RgbImage& image, int x, int y, int c) {
    return image.bytes[(static_cast<std::size_t>(y) * image.width + x) * kChannels + c];
}

RgbImage blank(int width, int height) {
    return RgbImage{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * kChannels)};
}

RgbImage cropped(const RgbImage& frame, const FrameGeometry& g) {
    RgbImage crop = blank(g.crop_width, g.crop_height);
    for (int y = 0; y < crop.height; ++y) {
        for (int x = 0; x < crop.width; ++x) {
            for (int c = 0; c < kChannels; ++c) {
                at(crop, x, y, c) = at(frame, g.crop_left + x, g.crop_top + y, c);
            }
        }
    }
    return crop;
}

// A quarter turn clockwise: the new top row is the old left column, read
// from the bottom up.
RgbImage turned_clockwise(const RgbImage& image) {
    RgbImage turned = blank(image.height, image.width);
    for (int y = 0; y < turned.height; ++y) {
        for (int x = 0; x < turned.width; ++x) {
            for (int c = 0; c < kChannels; ++c) {
                // For an image 3 wide and 2 high, turned is 2 wide and 3 high: its (0, 0) reads
                // the source's (0, 1), the bottom left, and its (1, 0) reads (0, 0).
                at(turned, x, y, c) = at(image, y, image.height - 1 - x, c);
            }
        }
    }
    return turned;
}

RgbImage resized(const RgbImage& image, int width, int height) {
    std::vector<Tap> across(static_cast<std::size_t>(width));
    std::vector<Tap> down(static_cast<std::size_t>(height));
    resize_taps(Axis::kAcross, image.width, width, across.data());
    resize_taps(Axis::kDown, image.height, height, down.data());
    // Every source row resized across, in 1/2048.
    std::vector<int> rows(static_cast<std::size_t>(image.height) * width * kChannels);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Tap& t = across[static_cast<std::size_t>(x)];
            for (int c = 0; c < kChannels; ++c) {
                // Kept unrounded for the second pass: a byte of 255 under weights 2048 and 0 gives
                // 522240, well within int.
                rows[(static_cast<std::size_t>(y) * width + x) * kChannels + c] =
                    at(image, t.first, y, c) * t.first_weight + at(image, t.second, y, c) * t.second_weight;
            }
        }
    }
    RgbImage result = blank(width, height);
    for (int y = 0; y < height; ++y) {
        const Tap& t = down[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < kChannels; ++c) {
                const int upper = rows[(static_cast<std::size_t>(t.first) * width + x) * kChannels + c];
                const int lower = rows[(static_cast<std::size_t>(t.second) * width + x) * kChannels + c];
                // Each row's product shifted on its own: 4 + 16 bits, then
                // the last 2 rounded.
                const int upper_part = (t.first_weight * (upper >> 4)) >> 16;
                // Adding the two products before the shift could carry a bit that the separate
                // shifts drop, and so change a result byte.
                const int lower_part = (t.second_weight * (lower >> 4)) >> 16;
                // With both rows at 522240 and weights of 1024 each, each part is (1024 * 32640)
                // >> 16 = 510, and (510 + 510 + 2) >> 2 gives 255 again.
                at(result, x, y, c) = static_cast<std::uint8_t>((upper_part + lower_part + 2) >> 2);
            }
        }
    }
    return result;
}

}  // namespace

RgbImage literal_rgb_of_rgba(const std::uint8_t* rgba, int width, int height, int row_stride) {
    RgbImage image = blank(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < kChannels; ++c) {
                // The stride counts bytes and may exceed 4 * width; c stops before the fourth
                // byte, so alpha is dropped.
                at(image, x, y, c) = rgba[static_cast<std::size_t>(y) * row_stride + 4 * x + c];
            }
        }
    }
    return image;
}

RgbImage literal_rgb_of_yuv(const std::uint8_t* y, int y_row_stride, const std::uint8_t* u, const std::uint8_t* v,
                            int uv_row_stride, int uv_pixel_stride, int width, int height) {
    RgbImage image = blank(width, height);
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            // One chroma sample for each 2 x 2 block of luma.
            const std::size_t chroma = static_cast<std::size_t>(row / 2) * uv_row_stride +
                                       static_cast<std::size_t>(x / 2) * uv_pixel_stride;
            // Halving rounds down, so an odd last column or row needs a chroma sample of its own:
            // a width of 5 reads samples 0, 0, 1, 1, 2.
            const Rgb rgb = yuv_to_rgb(y[static_cast<std::size_t>(row) * y_row_stride + x], u[chroma], v[chroma]);
            at(image, x, row, 0) = static_cast<std::uint8_t>(rgb.r);
            at(image, x, row, 1) = static_cast<std::uint8_t>(rgb.g);
            at(image, x, row, 2) = static_cast<std::uint8_t>(rgb.b);
        }
    }
    return image;
}

std::vector<std::uint8_t> literal_input(const RgbImage& frame, const FrameGeometry& g, const InputTensor& tensor) {
    RgbImage upright = cropped(frame, g);
    // One clockwise quarter turn for each full 90 degrees: 270 gives three, 0 leaves the crop as
    // it is.
    for (int turn = 0; turn < g.rotation_degrees / 90; ++turn) {
        upright = turned_clockwise(upright);
    }
    const RgbImage small = resized(upright, g.resized_width, g.resized_height);
    RgbImage padded = blank(g.input_width, g.input_height);
    for (int y = 0; y < padded.height; ++y) {
        for (int x = 0; x < padded.width; ++x) {
            const int sx = x - g.pad_left;
            const int sy = y - g.pad_top;
            const bool inside = sx >= 0 && sx < small.width && sy >= 0 && sy < small.height;
            for (int c = 0; c < kChannels; ++c) {
                // Padding is written as a pixel byte, so it later passes through the same value
                // table as the picture.
                at(padded, x, y, c) = inside ? at(small, sx, sy, c) : static_cast<std::uint8_t>(tensor.pad_value);
            }
        }
    }
    const ValueTable values = value_table(tensor);
    const std::size_t element = static_cast<std::size_t>(element_bytes(tensor.element));
    const std::size_t pixels = static_cast<std::size_t>(padded.width) * padded.height;
    std::vector<std::uint8_t> result(pixels * kChannels * element);
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        for (int c = 0; c < kChannels; ++c) {
            const int channel = tensor.channels == ChannelOrder::kBgr ? 2 - c : c;
            // With 4 pixels, channel 2 of pixel 1 lands at element 2 * 4 + 1 = 9 in planes, or 1 *
            // 3 + 2 = 5 interleaved.
            const std::size_t index =
                tensor.layout == TensorLayout::kNchw ? channel * pixels + pixel : pixel * kChannels + channel;
            const std::uint8_t byte = padded.bytes[pixel * kChannels + c];
            if (tensor.element == ElementType::kFloat32) {
                // The index counts elements, so it is scaled to bytes; memcpy stores the float
                // without needing the byte buffer to be aligned for it.
                std::memcpy(&result[index * element], &values.floats[byte], element);
            } else {
                // Unscaled, as the other element types take one byte each.
                result[index] = values.bytes[byte];
            }
        }
    }
    return result;
}

}  // namespace lumeno
