/*
 * Plans the resizing once into a caller's block of bytes, then fills a whole input tensor from
 * each frame using that plan. write_plan must run before plan_at or prepare, since both rely on
 * the header and taps it lays out. prepare wraps the frame as a pixel source and picks the element
 * type; the margins are written first, then the picture in strips of at most kStrip columns.
 * Within a strip, two resized rows are held and blended into each output row, which the tensor
 * writer converts through a 256-entry table.
 */
#include "preparation.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "frame_pixels.h"
#include "strip.h"

namespace lumeno {

namespace {

constexpr std::size_t kPlanAlignment = alignof(PlanHeader) > alignof(Tap) ? alignof(PlanHeader) : alignof(Tap);

// At alignment 8, address 1003 moves up 5 to 1008, and the outer remainder keeps an aligned
// address where it is. The move depends on the address, so plan_at finds a plan only while its
// bytes stay at an address with the same remainder.
unsigned char* aligned(unsigned char* bytes) {
    const auto address = reinterpret_cast<std::uintptr_t>(bytes);
    return bytes + (kPlanAlignment - address % kPlanAlignment) % kPlanAlignment;
}

// Where channel c of input pixel (x, y) lies, in elements.
struct ElementOffsets {
    std::ptrdiff_t across;
    std::ptrdiff_t down;
    std::ptrdiff_t channel[kChannels];  // red, green, blue
};

// For a 4 x 2 input, planar RGB starts its channels at 0, 8 and 16 with rows 4 apart; interleaved
// RGB starts them at 0, 1 and 2 with rows 12 apart. BGR swaps the outer two, and green stays in
// the middle.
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
    Element* tensor;  // may be unaligned: written through memcpy only
    ElementOffsets offsets;
    // Indexed by the picture's or margin's byte, so converting a value is one lookup whatever the
    // quantization.
    Element values[256];
    bool planar;
    int width;
    std::ptrdiff_t plane;

    void fill(std::ptrdiff_t first, std::ptrdiff_t count, int byte) const {
        const Element value = values[byte];
        Element* out = tensor + first;
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            std::memcpy(out + i, &value, sizeof(Element));
        }
    }

    // `count` pixels from (x, y) on, across rows when x is 0.
    void pad(int x, int y, std::ptrdiff_t count, int byte) const {
        // Rows follow each other without gaps, so one run may span several of them. Interleaved
        // pixels form a single run three times as long, while planar ones need a run in each
        // plane. All channels get the same byte, so their order does not matter here.
        const std::ptrdiff_t pixel = static_cast<std::ptrdiff_t>(y) * width + x;
        if (!planar) {
            fill(pixel * kChannels, count * kChannels, byte);
            return;
        }
        for (std::ptrdiff_t channel = 0; channel < kChannels; ++channel) {
            fill(channel * plane + pixel, count, byte);
        }
    }

    // `count` pixels from (x, y) on, from their red, green and blue bytes.
    void put_pixels(int x, int y, const std::uint8_t (*bytes)[kStrip], int count) const {
        const Element* table = values;
        if (planar) {
            for (int channel = 0; channel < kChannels; ++channel) {
                Element* first = tensor + offsets.channel[channel] + x + y * offsets.down;
                const std::uint8_t* channel_bytes = bytes[channel];
                for (int c = 0; c < count; ++c) {
                    std::memcpy(first + c, &table[channel_bytes[c]], sizeof(Element));
                }
            }
            return;
        }
        // Each pixel's three elements together; the outer ones red and blue, or blue and red.
        Element* first = tensor + x * kChannels + y * offsets.down;
        // The input arrays are always red, green, blue. Red's offset is 0 for RGB and 2 for BGR,
        // so testing it tells which array goes first.
        const std::uint8_t* outer_first = bytes[offsets.channel[0] == 0 ? 0 : 2];
        const std::uint8_t* middle = bytes[1];
        const std::uint8_t* outer_last = bytes[offsets.channel[0] == 0 ? 2 : 0];
        for (int c = 0; c < count; ++c) {
            std::memcpy(first + kChannels * c, &table[outer_first[c]], sizeof(Element));
            std::memcpy(first + kChannels * c + 1, &table[middle[c]], sizeof(Element));
            std::memcpy(first + kChannels * c + 2, &table[outer_last[c]], sizeof(Element));
        }
    }
};

template <typename Element>
TensorWriter<Element> tensor_writer(const PlanHeader& header, unsigned char* tensor) {
    TensorWriter<Element> writer{reinterpret_cast<Element*>(tensor),
                                 element_offsets(header),
                                 {},
                                 header.tensor.layout == TensorLayout::kNchw,
                                 header.fitting.input_width,
                                 static_cast<std::ptrdiff_t>(header.fitting.input_width) * header.fitting.input_height};
    // The element's size selects the table, and the copy's length follows from it: 1024 bytes of
    // floats or 256 single bytes. The byte table already holds int8 bit patterns where needed, so
    // uint8_t serves both quantized types.
    if constexpr (sizeof(Element) == sizeof(float)) {
        std::memcpy(writer.values, header.values.floats, sizeof writer.values);
    } else {
        std::memcpy(writer.values, header.values.bytes, sizeof writer.values);
    }
    return writer;
}

template <typename Element>
void pad_margins(const Fitting& f, const TensorWriter<Element>& writer, int byte) {
    // With a 640 x 640 input, 360 resized rows and a top margin of 140, below is 500 and 140 rows
    // remain under the picture. A margin of zero size gives a count of 0 and writes nothing.
    const int below = f.pad_top + f.resized_height;
    const int right = f.pad_left + f.resized_width;
    writer.pad(0, 0, static_cast<std::ptrdiff_t>(f.pad_top) * f.input_width, byte);
    for (int y = f.pad_top; y < below; ++y) {
        writer.pad(0, y, f.pad_left, byte);
        writer.pad(right, y, f.input_width - right, byte);
    }
    writer.pad(0, below, static_cast<std::ptrdiff_t>(f.input_height - below) * f.input_width, byte);
}

// The resized row of upright row `v`, from the two held when one is it.
template <typename Pixels>
const ResizedRow& resized_row(const Pixels& pixels, int v, int keep, const typename Pixels::Columns& columns,
                              const StripWeights& weights, int count, ResizedRow* rows) {
    // Neighbouring output rows often share source rows, so a row resized for one is reused for the
    // next.
    for (int slot = 0; slot < 2; ++slot) {
        if (rows[slot].source_row == v) {
            return rows[slot];
        }
    }
    // The row named by keep is still referenced by the caller and must not be overwritten. If slot
    // 0 holds row 4 and slot 1 row 3, the pair (4, 5) finds row 4, and row 5 then replaces row 3.
    // A keep of -1 protects nothing, though it picks slot 1 while slot 0 is empty.
    ResizedRow* free_slot = rows[0].source_row == keep ? &rows[1] : &rows[0];
    pixels.resize_across(v, columns, weights, count, free_slot);
    return *free_slot;
}

template <typename Element, typename Pixels>
void fill_strip(const Plan& plan, const Pixels& pixels, const TensorWriter<Element>& writer, int first_column,
                int count) {
    const Fitting& f = plan.header->fitting;
    const Tap* taps = plan.across + first_column;
    typename Pixels::Columns columns;
    pixels.columns(taps, count, &columns);
    StripWeights weights;
    weights.take(taps, count);
    ResizedRow rows[2];
    // Source rows from the taps are clamped to 0 or more, so -1 matches no request.
    rows[0].source_row = -1;
    rows[1].source_row = -1;
    std::uint8_t bytes[kChannels][kStrip];
    for (int row = 0; row < f.resized_height; ++row) {
        const Tap& down = plan.down[row];
        // The upper row is fetched first and then protected while the lower one is fetched, since
        // both are references into rows. At the frame's edge both indices can be equal; the second
        // call then returns the same slot.
        const ResizedRow& upper = resized_row(pixels, down.first, -1, columns, weights, count, rows);
        const ResizedRow& lower = resized_row(pixels, down.second, down.first, columns, weights, count, rows);
        for (int channel = 0; channel < kChannels; ++channel) {
            resize_down(upper.values[channel], lower.values[channel], down, count, bytes[channel]);
        }
        writer.put_pixels(f.pad_left + first_column, f.pad_top + row, bytes, count);
    }
}

template <typename Element, typename Pixels>
void fill(const Plan& plan, const Pixels& pixels, unsigned char* tensor) {
    const Fitting& f = plan.header->fitting;
    const TensorWriter<Element> writer = tensor_writer<Element>(*plan.header, tensor);
    pad_margins(f, writer, plan.header->tensor.pad_value);
    // A width of 300 is done as strips of 128, 128 and 44 columns. Each strip walks all rows,
    // which keeps the row buffers at a fixed size.
    for (int first = 0; first < f.resized_width; first += kStrip) {
        fill_strip(plan, pixels, writer, first, std::min(kStrip, f.resized_width - first));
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

// The leading term covers the furthest that aligned can move the start. Both lengths are widened
// before they are added, so the sum cannot overflow int.
std::size_t plan_bytes(int resized_width, int resized_height) {
    return kPlanAlignment - 1 + sizeof(PlanHeader) +
           sizeof(Tap) * (static_cast<std::size_t>(resized_width) + static_cast<std::size_t>(resized_height));
}

// The header is read to find where the taps down begin, so the bytes must already hold a plan. The
// const_cast only fits the parameter of aligned; nothing is written.
Plan plan_at(const unsigned char* bytes) {
    const unsigned char* first = aligned(const_cast<unsigned char*>(bytes));
    const auto* header = reinterpret_cast<const PlanHeader*>(first);
    const auto* across = reinterpret_cast<const Tap*>(first + sizeof(PlanHeader));
    return Plan{header, across, across + header->fitting.resized_width};
}

Plan write_plan(const Fitting& fitting, const InputTensor& tensor, unsigned char* bytes) {
    unsigned char* first = aligned(bytes);
    // Built in the caller's block, so there is nothing to free. It has to exist before plan_at
    // runs below, which reads the resized width from it.
    new (first) PlanHeader{fitting, tensor, value_table(tensor)};
    auto* across = reinterpret_cast<Tap*>(first + sizeof(PlanHeader));
    resize_taps(Axis::kAcross, fitting.upright_width, fitting.resized_width, across);
    resize_taps(Axis::kDown, fitting.upright_height, fitting.resized_height, across + fitting.resized_width);
    return plan_at(bytes);
}

// A 640 x 640 float input takes 640 x 640 x 3 x 4 = 4915200 bytes.
std::size_t tensor_bytes(const PlanHeader& header) {
    const auto pixels =
        static_cast<std::size_t>(header.fitting.input_width) * static_cast<std::size_t>(header.fitting.input_height);
    return pixels * kChannels * static_cast<std::size_t>(element_bytes(header.tensor.element));
}

// The walk comes from the plan and the pixels from the call, so one plan serves any number of
// frames of the geometry it was made for.
void prepare(const Plan& plan, const RgbaFrame& frame, unsigned char* tensor) {
    prepare_from(plan, RgbaPixels{frame, plan.header->fitting.walk}, tensor);
}

void prepare(const Plan& plan, const YuvFrame& frame, unsigned char* tensor) {
    prepare_from(plan, YuvPixels{frame, plan.header->fitting.walk}, tensor);
}

}  // namespace lumeno
