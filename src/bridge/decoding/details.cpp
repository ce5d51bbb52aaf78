// Masks are worked out only within each box: the cells outside are 0 by the
// crop whatever the prototypes hold, and a box is usually a small part of
// the grid. Within it the sums run prototype after prototype over a row of
// cells, in the order each cell's sum is defined.
#include "details.h"

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

// The cells c of [0, limit) with edge <= c: from ceil(edge); none for NaN.
std::size_t first_at_or_after(float edge, int limit) {
    if (edge <= 0.0f) {
        return 0;
    }
    if (!(edge < static_cast<float>(limit))) {
        return static_cast<std::size_t>(limit);
    }
    return static_cast<std::size_t>(std::ceil(edge));
}

// The cells c of [0, limit) with c < edge: up to ceil(edge); none for NaN.
std::size_t end_before(float edge, int limit) {
    if (!(edge > 0.0f)) {
        return 0;
    }
    return edge < static_cast<float>(limit) ? static_cast<std::size_t>(std::ceil(edge)) : static_cast<std::size_t>(limit);
}

struct MaskCells {
    std::size_t first_row;
    std::size_t end_row;
    std::size_t first_column;
    std::size_t end_column;
};

MaskCells cells_within(const bbox& box, const OutputFormat& format, const PrototypeFormat& prototypes) {
    const float x_scale = static_cast<float>(prototypes.width) / static_cast<float>(format.input_width);
    const float y_scale = static_cast<float>(prototypes.height) / static_cast<float>(format.input_height);
    return {first_at_or_after(box.y1 * y_scale, prototypes.height), end_before(box.y2 * y_scale, prototypes.height),
            first_at_or_after(box.x1 * x_scale, prototypes.width), end_before(box.x2 * x_scale, prototypes.width)};
}

// One mask: `sums` holds a row of the range's cells, to which
// `add_row(coefficient, k, row, first_column, columns, sums)` adds
// coefficient x prototype k at each, in order of k.
template <typename AddRow>
void write_mask(const float* coefficients, const MaskCells& range, const PrototypeFormat& prototypes,
                const AddRow& add_row, std::vector<float>& sums, unsigned char* mask) {
    std::memset(mask, 0, prototypes.cells());
    if (range.first_row >= range.end_row || range.first_column >= range.end_column) {
        return;
    }
    const std::size_t columns = range.end_column - range.first_column;
    const auto width = static_cast<std::size_t>(prototypes.width);
    for (std::size_t row = range.first_row; row < range.end_row; ++row) {
        std::fill(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(columns), 0.0f);
        for (std::size_t k = 0; k < static_cast<std::size_t>(prototypes.count); ++k) {
            add_row(coefficients[k], k, row, range.first_column, columns, sums.data());
        }
        for (std::size_t j = 0; j < columns; ++j) {
            mask[row * width + range.first_column + j] = sums[j] > 0.0f ? 1 : 0;
        }
    }
}

// Float32 channel-first, as PyTorch and ONNX export it: a prototype's row
// lies in one piece, and the loop over it vectorises, each cell's sum still
// taking its terms in order of k.
void add_contiguous_row(float coefficient, const unsigned char* values, std::size_t columns,
                        float* __restrict sums) {
    for (std::size_t j = 0; j < columns; ++j) {
        float value;
        std::memcpy(&value, values + j * sizeof value, sizeof value);
        sums[j] = sums[j] + coefficient * value;
    }
}

template <typename Values, typename AddRow>
void write_masks(const KeptCandidates& kept, std::size_t count, const Values& values, const OutputFormat& format,
                 const PrototypeFormat& shape, const AddRow& add_row, unsigned char* out) {
    std::vector<float> coefficients(static_cast<std::size_t>(shape.count));
    std::vector<float> sums(static_cast<std::size_t>(shape.width));
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t anchor = kept.anchor(k);
        for (std::size_t c = 0; c < coefficients.size(); ++c) {
            coefficients[c] = values(format.index_of(anchor, format.first_mask_coefficient() + c));
        }
        write_mask(coefficients.data(), cells_within(kept.record(k), format, shape), shape, add_row, sums,
                   out + k * shape.cells());
    }
}

template <typename Values>
void write_masks(const KeptCandidates& kept, std::size_t count, const Values& values, const OutputFormat& format,
                 const Prototypes& prototypes, unsigned char* out) {
    const PrototypeFormat& shape = prototypes.format;
    if (shape.type == ElementType::kFloat32 && shape.channels == Channels::kFirst) {
        const auto add_row = [&](float coefficient, std::size_t k, std::size_t row, std::size_t first,
                                 std::size_t columns, float* sums) {
            add_contiguous_row(coefficient, prototypes.values + shape.at(k, row, first) * sizeof(float), columns,
                               sums);
        };
        write_masks(kept, count, values, format, shape, add_row, out);
        return;
    }
    const std::size_t stride = shape.channels == Channels::kFirst ? 1 : static_cast<std::size_t>(shape.count);
    with_values(prototypes.values, shape.type, shape.scale, shape.zero_point, [&](const auto& proto) {
        const auto add_row = [&](float coefficient, std::size_t k, std::size_t row, std::size_t first,
                                 std::size_t columns, float* sums) {
            const std::size_t start = shape.at(k, row, first);
            for (std::size_t j = 0; j < columns; ++j) {
                sums[j] = sums[j] + coefficient * proto(start + j * stride);
            }
        };
        write_masks(kept, count, values, format, shape, add_row, out);
        return 0;
    });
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
