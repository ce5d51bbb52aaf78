// Masks are worked out only within each box (mask_resampling.h): the cells
// outside are 0 by the crop whatever the prototypes hold, and a box is
// usually a small part of the grid.
#include "details.h"

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mask_resampling.h"

namespace lumeno {

namespace {

void write_anchors(const KeptCandidates& kept, std::size_t count, unsigned char* out) {
    for (std::size_t k = 0; k < count; ++k) {
        const auto anchor = static_cast<std::int32_t>(kept.anchor(k));
        std::memcpy(out + k * sizeof anchor, &anchor, sizeof anchor);
    }
}

// Where an anchor's keypoint values lie: the first at first + anchor x
// anchor_step, each next value_step further. Copied out of the format, since
// the stores through `out` may alias anything and would otherwise reload the
// format's numbers for every value.
struct KeypointWalk {
    std::size_t first;
    std::size_t anchor_step;
    std::size_t value_step;
    std::size_t keypoints;
    // x and y multiplied by these, or taken as they are when null.
    const float* scales;
};

template <std::size_t Each, typename Values>
void write_keypoints(const KeptCandidates& kept, std::size_t count, const Values& values, const KeypointWalk& walk,
                     unsigned char* out) {
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t index = walk.first + kept.anchor(k) * walk.anchor_step;
        for (std::size_t point = 0; point < walk.keypoints; ++point) {
            for (std::size_t coordinate = 0; coordinate < Each; ++coordinate, index += walk.value_step) {
                float v = values(index);
                if (coordinate < 2 && walk.scales != nullptr) {
                    v *= walk.scales[coordinate];
                }
                std::memcpy(out, &v, sizeof v);
                out += sizeof v;
            }
        }
    }
}

template <typename Values>
void write_keypoints(const KeptCandidates& kept, std::size_t count, const Values& values, const OutputFormat& format,
                     unsigned char* out) {
    const float scales[] = {static_cast<float>(format.input_width), static_cast<float>(format.input_height)};
    const KeypointWalk walk{format.index_of(0, format.first_keypoint_value()),
                            format.index_of(1, 0) - format.index_of(0, 0),
                            format.index_of(0, 1) - format.index_of(0, 0), static_cast<std::size_t>(format.keypoints),
                            format.units == BoxUnits::kInput ? scales : nullptr};
    if (format.keypoint_values == 3) {
        write_keypoints<3>(kept, count, values, walk, out);
    } else {
        write_keypoints<2>(kept, count, values, walk, out);
    }
}

// Each mask over the whole grid: its window of cells as MaskResampler makes
// it, the rest 0.
template <typename Values>
void write_masks(const KeptCandidates& kept, std::size_t count, const Values& values, const OutputFormat& format,
                 const Prototypes& prototypes, unsigned char* out) {
    const PrototypeFormat& shape = prototypes.format;
    MaskResampler resampler = MaskResampler::on_grid(shape, format.input_width, format.input_height);
    std::vector<float> coefficients(static_cast<std::size_t>(shape.count));
    std::vector<unsigned char> window(shape.cells());
    const auto width = static_cast<std::size_t>(shape.width);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t anchor = kept.anchor(k);
        for (std::size_t c = 0; c < coefficients.size(); ++c) {
            coefficients[c] = values(format.index_of(anchor, format.first_mask_coefficient() + c));
        }
        const bbox& box = kept.record(k);
        const MaskWindow cells =
            resampler.write(coefficients.data(), {box.x1, box.y1, box.x2, box.y2}, prototypes.values, window.data());
        unsigned char* mask = out + k * shape.cells();
        std::memset(mask, 0, shape.cells());
        for (std::size_t r = 0; r < static_cast<std::size_t>(cells.height); ++r) {
            std::memcpy(mask + (static_cast<std::size_t>(cells.top) + r) * width + static_cast<std::size_t>(cells.left),
                        window.data() + r * static_cast<std::size_t>(cells.width), static_cast<std::size_t>(cells.width));
        }
    }
}

}  // namespace

void write_details(const KeptCandidates& kept, std::size_t count, const unsigned char* tensor, const OutputFormat& format,
                   const std::optional<Prototypes>& prototypes, const DetailBuffers& out) {
    if (out.anchors != nullptr) {
        write_anchors(kept, count, out.anchors);
    }
    with_values(tensor, format.type, format.scale, format.zero_point, [&](const auto& values) {
        if (out.keypoints != nullptr && format.keypoints > 0) {
            write_keypoints(kept, count, values, format, out.keypoints);
        }
        if (out.masks != nullptr && prototypes) {
            write_masks(kept, count, values, format, *prototypes, out.masks);
        }
        return 0;
    });
}

}  // namespace lumeno
