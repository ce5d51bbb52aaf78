#include "preparation.h"

#include <algorithm>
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

// The input is made in vertical strips of this many columns, so that every
// row buffer lives on the stack whatever the input's width.
constexpr int kStrip = 128;

// The two source samples of each column of a strip, one array a channel.
struct SampledRow {
    std::int16_t first[kChannels][kStrip];
    std::int16_t second[kChannels][kStrip];
};

// A source row resized across: each sum of the two products shifted down by
// 4, which keeps it within 16 bits (at most 2048 x 255 / 16).
struct ResizedRow {
    int source_row;  // upright row it holds, -1 for none
    std::int16_t values[kChannels][kStrip];
};

// Where the two samples of each column of a strip lie in the frame: a part
// that changes along the upright row, and a part fixed for the row, added.
struct StripColumns {
    std::int32_t first[kStrip];
    std::int32_t second[kStrip];
};

// The weights across of a strip's columns, as 16-bit lanes.
struct StripWeights {
    std::int16_t first[kStrip];
    std::int16_t second[kStrip];

    void take(const Tap* taps, int count) {
        for (int c = 0; c < count; ++c) {
            first[c] = static_cast<std::int16_t>(taps[c].first_weight);
            second[c] = static_cast<std::int16_t>(taps[c].second_weight);
        }
    }
};

// Each sum of the two products shifted down by 4, as 16 bits.
void resize_samples(const SampledRow& samples, const StripWeights& weights, int count, ResizedRow* row) {
    for (int channel = 0; channel < kChannels; ++channel) {
        const std::int16_t* first = samples.first[channel];
        const std::int16_t* second = samples.second[channel];
        std::int16_t* values = row->values[channel];
        for (int c = 0; c < count; ++c) {
            values[c] = static_cast<std::int16_t>((first[c] * weights.first[c] + second[c] * weights.second[c]) >> 4);
        }
    }
}

struct RgbaPixels {
    RgbaFrame frame;
    FrameWalk walk;

    // One column offset table, in bytes.
    struct Columns {
        StripColumns pixel;
    };

    void columns(const Tap* taps, int count, Columns* columns) const {
        const std::ptrdiff_t across = 4 * walk.x_across + frame.row_stride * walk.y_across;
        for (int c = 0; c < count; ++c) {
            columns->pixel.first[c] = static_cast<std::int32_t>(taps[c].first * across);
            columns->pixel.second[c] = static_cast<std::int32_t>(taps[c].second * across);
        }
    }

    // Whole pixels first, one load each; then each channel resized straight from them.
    void resize_across(int v, const Columns& columns, const StripWeights& weights, int count,
                       ResizedRow* row) const {
        const std::uint8_t* origin =
            frame.pixels + walk.y(0, v) * frame.row_stride + 4 * static_cast<std::ptrdiff_t>(walk.x(0, v));
        std::uint32_t first[kStrip];
        std::uint32_t second[kStrip];
        for (int c = 0; c < count; ++c) {
            std::memcpy(&first[c], origin + columns.pixel.first[c], sizeof first[c]);
            std::memcpy(&second[c], origin + columns.pixel.second[c], sizeof second[c]);
        }
        for (int channel = 0; channel < kChannels; ++channel) {
            const int shift = 8 * byte_of_channel(channel);
            std::int16_t* values = row->values[channel];
            for (int c = 0; c < count; ++c) {
                const auto a = static_cast<std::int16_t>((first[c] >> shift) & 0xff);
                const auto b = static_cast<std::int16_t>((second[c] >> shift) & 0xff);
                values[c] = static_cast<std::int16_t>((a * weights.first[c] + b * weights.second[c]) >> 4);
            }
        }
        row->source_row = v;
    }

    // The bit position of R, G and B in a pixel loaded as one native word.
    static int byte_of_channel(int channel) {
        const std::uint32_t probe = 0x03020100u;
        std::uint8_t bytes[4];
        std::memcpy(bytes, &probe, sizeof bytes);
        for (int position = 0; position < 4; ++position) {
            if (bytes[position] == channel) {
                return position;
            }
        }
        return channel;
    }
};

struct YuvPixels {
    YuvFrame frame;
    FrameWalk walk;

    struct Columns {
        StripColumns luma;
        StripColumns chroma;
    };

    // A frame coordinate walked along the upright row, and the other fixed
    // for it: which is which depends on the rotation.
    bool across_is_x() const { return walk.x_across != 0; }

    std::ptrdiff_t luma_offset(int x, int y) const { return y * frame.y_row_stride + x; }
    std::ptrdiff_t chroma_offset(int x, int y) const {
        return (y >> 1) * frame.uv_row_stride + (x >> 1) * frame.uv_pixel_stride;
    }

    void columns(const Tap* taps, int count, Columns* columns) const {
        const int along = across_is_x() ? walk.x_across : walk.y_across;
        const int start = across_is_x() ? walk.x0 : walk.y0;
        for (int c = 0; c < count; ++c) {
            const int first = start + taps[c].first * along;
            const int second = start + taps[c].second * along;
            const bool x = across_is_x();
            columns->luma.first[c] = static_cast<std::int32_t>(x ? luma_offset(first, 0) : luma_offset(0, first));
            columns->luma.second[c] = static_cast<std::int32_t>(x ? luma_offset(second, 0) : luma_offset(0, second));
            columns->chroma.first[c] =
                static_cast<std::int32_t>(x ? chroma_offset(first, 0) : chroma_offset(0, first));
            columns->chroma.second[c] =
                static_cast<std::int32_t>(x ? chroma_offset(second, 0) : chroma_offset(0, second));
        }
    }

    // RGB of the samples whose Y, U and V are given.
    static void convert(const std::uint8_t (*yuv)[kStrip], int count, std::int16_t (*rgb)[kStrip]) {
        for (int c = 0; c < count; ++c) {
            const Rgb converted = yuv_to_rgb(yuv[0][c], yuv[1][c], yuv[2][c]);
            rgb[0][c] = static_cast<std::int16_t>(converted.r);
            rgb[1][c] = static_cast<std::int16_t>(converted.g);
            rgb[2][c] = static_cast<std::int16_t>(converted.b);
        }
    }

    void resize_across(int v, const Columns& columns, const StripWeights& weights, int count,
                       ResizedRow* row) const {
        SampledRow samples;
        gather(v, columns, count, &samples);
        resize_samples(samples, weights, count, row);
        row->source_row = v;
    }

    void gather(int v, const Columns& columns, int count, SampledRow* row) const {
        // The fixed coordinate of upright row v.
        const int fixed = across_is_x() ? walk.y(0, v) : walk.x(0, v);
        const std::ptrdiff_t luma_row = across_is_x() ? luma_offset(0, fixed) : luma_offset(fixed, 0);
        const std::ptrdiff_t chroma_row = across_is_x() ? chroma_offset(0, fixed) : chroma_offset(fixed, 0);
        const std::uint8_t* y = frame.y + luma_row;
        const std::uint8_t* u = frame.u + chroma_row;
        const std::uint8_t* v_plane = frame.v + chroma_row;
        std::uint8_t first[kChannels][kStrip];
        std::uint8_t second[kChannels][kStrip];
        for (int c = 0; c < count; ++c) {
            const std::int32_t first_chroma = columns.chroma.first[c];
            const std::int32_t second_chroma = columns.chroma.second[c];
            first[0][c] = y[columns.luma.first[c]];
            second[0][c] = y[columns.luma.second[c]];
            first[1][c] = u[first_chroma];
            second[1][c] = u[second_chroma];
            first[2][c] = v_plane[first_chroma];
            second[2][c] = v_plane[second_chroma];
        }
        convert(first, count, row->first);
        convert(second, count, row->second);
    }
};

// Where channel c of input pixel (x, y) lies, in elements.
struct ElementOffsets {
    std::ptrdiff_t across;
    std::ptrdiff_t down;
    std::ptrdiff_t channel[kChannels];  // red, green, blue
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
    Element* tensor;  // may be unaligned: written through memcpy only
    ElementOffsets offsets;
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
        const std::ptrdiff_t pixel = static_cast<std::ptrdiff_t>(y) * width + x;
        if (!planar) {
            fill(pixel * kChannels, count * kChannels, byte);
            return;
        }
        for (std::ptrdiff_t channel = 0; channel < kChannels; ++channel) {
            fill(channel * plane + pixel, count, byte);
        }
    }

    void put_row(int x, int y, int channel, const std::uint8_t* bytes, int count) const {
        const std::ptrdiff_t across = offsets.across;
        Element* first = tensor + offsets.channel[channel] + x * across + y * offsets.down;
        const Element* table = values;
        if (across == 1) {
            for (int c = 0; c < count; ++c) {
                std::memcpy(first + c, &table[bytes[c]], sizeof(Element));
            }
            return;
        }
        for (int c = 0; c < count; ++c) {
            std::memcpy(first + c * across, &table[bytes[c]], sizeof(Element));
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
    if constexpr (sizeof(Element) == sizeof(float)) {
        std::memcpy(writer.values, header.values.floats, sizeof writer.values);
    } else {
        std::memcpy(writer.values, header.values.bytes, sizeof writer.values);
    }
    return writer;
}

template <typename Element>
void pad_margins(const Fitting& f, const TensorWriter<Element>& writer, int byte) {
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
    for (int slot = 0; slot < 2; ++slot) {
        if (rows[slot].source_row == v) {
            return rows[slot];
        }
    }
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
    rows[0].source_row = -1;
    rows[1].source_row = -1;
    std::uint8_t bytes[kStrip];
    for (int row = 0; row < f.resized_height; ++row) {
        const Tap& down = plan.down[row];
        const ResizedRow& upper = resized_row(pixels, down.first, -1, columns, weights, count, rows);
        const ResizedRow& lower = resized_row(pixels, down.second, down.first, columns, weights, count, rows);
        const auto upper_weight = static_cast<std::int16_t>(down.first_weight);
        const auto lower_weight = static_cast<std::int16_t>(down.second_weight);
        for (int channel = 0; channel < kChannels; ++channel) {
            const std::int16_t* a = upper.values[channel];
            const std::int16_t* b = lower.values[channel];
            for (int c = 0; c < count; ++c) {
                // Each product shifted on its own, as OpenCV's vectorised rows do.
                const auto high_a = static_cast<std::int16_t>((upper_weight * a[c]) >> 16);
                const auto high_b = static_cast<std::int16_t>((lower_weight * b[c]) >> 16);
                bytes[c] = static_cast<std::uint8_t>((high_a + high_b + 2) >> 2);
            }
            writer.put_row(f.pad_left + first_column, f.pad_top + row, channel, bytes, count);
        }
    }
}

template <typename Element, typename Pixels>
void fill(const Plan& plan, const Pixels& pixels, unsigned char* tensor) {
    const Fitting& f = plan.header->fitting;
    const TensorWriter<Element> writer = tensor_writer<Element>(*plan.header, tensor);
    pad_margins(f, writer, plan.header->tensor.pad_value);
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
    prepare_from(plan, RgbaPixels{frame, plan.header->fitting.walk}, tensor);
}

void prepare(const Plan& plan, const YuvFrame& frame, unsigned char* tensor) {
    prepare_from(plan, YuvPixels{frame, plan.header->fitting.walk}, tensor);
}

}  // namespace lumeno
