#include "preparation.h"

#include <cstring>
#include <new>

#include "yuv_to_rgb.h"

namespace lumeno {

namespace {

constexpr std::size_t kPlanAlignment = alignof(PlanHeader) > alignof(Tap) ? alignof(PlanHeader) : alignof(Tap);

unsigned char* aligned(unsigned char* bytes) {
    const auto address = reinterpret_cast<std::uintptr_t>(bytes);
    return bytes + (kPlanAlignment - address % kPlanAlignment) % kPlanAlignment;
}

// Where channel c of input pixel (x, y) lies, in elements.
struct ElementOffsets {
    std::ptrdiff_t across;
    std::ptrdiff_t down;
    std::ptrdiff_t channel[kChannels];  // red, green, blue

    std::ptrdiff_t at(int x, int y) const { return x * across + y * down; }
};

ElementOffsets element_offsets(const PlanHeader& header) {
    const std::ptrdiff_t width = header.fitting.input_width;
    const std::ptrdiff_t plane = width * header.fitting.input_height;
    const bool planar = header.tensor.layout == TensorLayout::kNchw;
    const std::ptrdiff_t channel_step = planar ? plane : 1;
    const bool bgr = header.tensor.channels == ChannelOrder::kBgr;
    return ElementOffsets{planar ? 1 : kChannels, planar ? width : width * kChannels,
                          {(bgr ? 2 : 0) * channel_step, channel_step, (bgr ? 0 : 2) * channel_step}};
}

template <typename Element>
struct TensorWriter {
    unsigned char* tensor;
    ElementOffsets offsets;
    Element values[256];

    void put(std::ptrdiff_t pixel, int channel, int byte) const {
        std::memcpy(tensor + (pixel + offsets.channel[channel]) * static_cast<std::ptrdiff_t>(sizeof(Element)),
                    &values[byte], sizeof(Element));
    }
    void put(std::ptrdiff_t pixel, int byte) const {
        for (int channel = 0; channel < kChannels; ++channel) {
            put(pixel, channel, byte);
        }
    }
};

template <typename Element>
TensorWriter<Element> tensor_writer(const PlanHeader& header, unsigned char* tensor) {
    TensorWriter<Element> writer{tensor, element_offsets(header), {}};
    if constexpr (sizeof(Element) == sizeof(float)) {
        std::memcpy(writer.values, header.values.floats, sizeof writer.values);
    } else {
        std::memcpy(writer.values, header.values.bytes, sizeof writer.values);
    }
    return writer;
}

struct RgbaPixels {
    RgbaFrame frame;
    Rgb at(int x, int y) const {
        const std::uint8_t* pixel = frame.pixels + y * frame.row_stride + 4 * static_cast<std::ptrdiff_t>(x);
        return Rgb{pixel[0], pixel[1], pixel[2]};
    }
};

struct YuvPixels {
    YuvFrame frame;
    Rgb at(int x, int y) const {
        const std::ptrdiff_t chroma = (y >> 1) * frame.uv_row_stride + (x >> 1) * frame.uv_pixel_stride;
        return yuv_to_rgb(frame.y[y * frame.y_row_stride + x], frame.u[chroma], frame.v[chroma]);
    }
};

template <typename Element>
void pad_margins(const Fitting& f, const TensorWriter<Element>& writer, int pad) {
    for (int y = 0; y < f.input_height; ++y) {
        const bool inside = y >= f.pad_top && y < f.pad_top + f.resized_height;
        for (int x = 0; x < f.input_width; ++x) {
            if (inside && x == f.pad_left) {
                x += f.resized_width - 1;
                continue;
            }
            writer.put(writer.offsets.at(x, y), pad);
        }
    }
}

template <typename Element, typename Pixels>
void fill(const Plan& plan, const Pixels& pixels, unsigned char* tensor) {
    const Fitting& f = plan.header->fitting;
    const FrameWalk& walk = f.walk;
    const TensorWriter<Element> writer = tensor_writer<Element>(*plan.header, tensor);
    pad_margins(f, writer, plan.header->tensor.pad_value);
    for (int row = 0; row < f.resized_height; ++row) {
        const Tap& down = plan.down[row];
        const std::ptrdiff_t first = writer.offsets.at(f.pad_left, f.pad_top + row);
        for (int column = 0; column < f.resized_width; ++column) {
            const Tap& across = plan.across[column];
            const Rgb top_first = pixels.at(walk.x(across.first, down.first), walk.y(across.first, down.first));
            const Rgb top_second = pixels.at(walk.x(across.second, down.first), walk.y(across.second, down.first));
            const Rgb bottom_first = pixels.at(walk.x(across.first, down.second), walk.y(across.first, down.second));
            const Rgb bottom_second =
                pixels.at(walk.x(across.second, down.second), walk.y(across.second, down.second));
            const std::ptrdiff_t pixel = first + column * writer.offsets.across;
            writer.put(pixel, 0, bilinear(across, down, top_first.r, top_second.r, bottom_first.r, bottom_second.r));
            writer.put(pixel, 1, bilinear(across, down, top_first.g, top_second.g, bottom_first.g, bottom_second.g));
            writer.put(pixel, 2, bilinear(across, down, top_first.b, top_second.b, bottom_first.b, bottom_second.b));
        }
    }
}

template <typename Pixels>
void prepare_from(const Plan& plan, const Pixels& pixels, unsigned char* tensor) {
    if (plan.header->tensor.element == ElementType::kFloat32) {
        fill<float>(plan, pixels, tensor);
    } else {
        fill<std::uint8_t>(plan, pixels, tensor);
    }
}

}  // namespace

std::size_t plan_bytes(int resized_width, int resized_height) {
    return kPlanAlignment - 1 + sizeof(PlanHeader) +
           sizeof(Tap) * (static_cast<std::size_t>(resized_width) + static_cast<std::size_t>(resized_height));
}

Plan plan_at(const unsigned char* bytes) {
    const unsigned char* first = aligned(const_cast<unsigned char*>(bytes));
    const auto* header = reinterpret_cast<const PlanHeader*>(first);
    const auto* across = reinterpret_cast<const Tap*>(first + sizeof(PlanHeader));
    return Plan{header, across, across + header->fitting.resized_width};
}

Plan write_plan(const Fitting& fitting, const InputTensor& tensor, unsigned char* bytes) {
    unsigned char* first = aligned(bytes);
    new (first) PlanHeader{fitting, tensor, value_table(tensor)};
    auto* across = reinterpret_cast<Tap*>(first + sizeof(PlanHeader));
    resize_taps(Axis::kAcross, fitting.upright_width, fitting.resized_width, across);
    resize_taps(Axis::kDown, fitting.upright_height, fitting.resized_height, across + fitting.resized_width);
    return plan_at(bytes);
}

std::size_t tensor_bytes(const PlanHeader& header) {
    return static_cast<std::size_t>(header.fitting.input_width) * static_cast<std::size_t>(header.fitting.input_height) *
           kChannels * static_cast<std::size_t>(element_bytes(header.tensor.element));
}

void prepare(const Plan& plan, const RgbaFrame& frame, unsigned char* tensor) {
    prepare_from(plan, RgbaPixels{frame}, tensor);
}

void prepare(const Plan& plan, const YuvFrame& frame, unsigned char* tensor) {
    prepare_from(plan, YuvPixels{frame}, tensor);
}

}  // namespace lumeno
