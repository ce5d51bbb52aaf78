/*
 * Decodes a tensor into plain float rows, picks candidate records from them and hands those to the
 * suppression references. literal_float_rows comes first, literal_format_candidates reads its
 * rows, and literal_kept_of_format returns positions into the candidates.
 * literal_formatted_detections and literal_details run this same chain, so for equal arguments
 * their results line up entry by entry. literal_class_shifted_detections shares the decoding but
 * suppresses through literal_nms instead.
 */
#include "literal_decoding.h"

#include <cmath>
#include <cstring>

#include "anchor_row.h"
#include "literal_nms.h"
#include "original_geometry.h"

namespace lumeno {

namespace {

// `index` counts elements, not bytes. Quantised values become (q - zero_point) * scale, so q = 130
// with zero point 128 and scale 0.5 gives 1.0; any other type is read as a float and ignores both
// parameters.
float value_at(const unsigned char* tensor, ElementType type, float scale, int zero_point, std::size_t index) {
    if (type == ElementType::kUint8) {
        const int q = tensor[index];
        return static_cast<float>(q - zero_point) * scale;
    }
    if (type == ElementType::kInt8) {
        signed char q;
        std::memcpy(&q, tensor + index, 1);
        return static_cast<float>(static_cast<int>(q) - zero_point) * scale;
    }
    float value;
    // Copied rather than read through a float pointer, since a byte pointer need not be aligned
    // for float.
    std::memcpy(&value, tensor + index * sizeof value, sizeof value);
    return value;
}

// The whole grid: the sum at every cell, then the crop.
std::vector<unsigned char> literal_mask(const std::vector<float>& planes, const float* coefficients, const bbox& box,
                                        const OutputFormat& format, const PrototypeFormat& prototypes) {
    const float x_scale = static_cast<float>(prototypes.width) / static_cast<float>(format.input_width);
    const float y_scale = static_cast<float>(prototypes.height) / static_cast<float>(format.input_height);
    // With an input 640 wide and a grid 160 wide, edges 100 and 200 become 25 and 50: columns 25
    // to 49 are inside, column 50 is not.
    const float x1 = box.x1 * x_scale, x2 = box.x2 * x_scale, y1 = box.y1 * y_scale, y2 = box.y2 * y_scale;
    std::vector<unsigned char> mask(prototypes.cells());
    for (int r = 0; r < prototypes.height; ++r) {
        for (int c = 0; c < prototypes.width; ++c) {
            const std::size_t cell = static_cast<std::size_t>(r) * static_cast<std::size_t>(prototypes.width) +
                                     static_cast<std::size_t>(c);
            // Added in order of k in float32; float addition is not associative, so another order
            // could flip a cell whose sum is near 0.
            float m = 0.0f;
            for (std::size_t k = 0; k < static_cast<std::size_t>(prototypes.count); ++k) {
                m = m + coefficients[k] * planes[k * prototypes.cells() + cell];
            }
            const auto column = static_cast<float>(c), row = static_cast<float>(r);
            const bool in_box = x1 <= column && column < x2 && y1 <= row && row < y2;
            mask[cell] = in_box && m > 0.0f ? 1 : 0;
        }
    }
    return mask;
}

bbox shifted(const bbox& b) {
    const float shift = original::class_shift(b.label);
    return {b.x1 + shift, b.y1 + shift, b.x2 + shift, b.y2 + shift, b.score, b.label};
}

// Takes the shift off again in float32, so a corner rounded by shifted() may come back slightly
// different from the candidate's original one.
bbox unshifted(const bbox& b) {
    const float shift = original::class_shift(b.label);
    return {b.x1 - shift, b.y1 - shift, b.x2 - shift, b.y2 - shift, b.score, b.label};
}

std::vector<float> rows_of(const std::vector<bbox>& kept) {
    std::vector<float> detections;
    for (const bbox& b : kept) {
        detections.insert(detections.end(), {b.x1, b.y1, b.x2, b.y2, b.score, static_cast<float>(b.label)});
    }
    return detections;
}

}  // namespace

std::vector<float> literal_prototypes(const unsigned char* prototypes, const PrototypeFormat& format) {
    const auto count = static_cast<std::size_t>(format.count);
    const std::size_t cells = format.cells();
    std::vector<float> planes(count * cells);
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t cell = 0; cell < cells; ++cell) {
            // The result is plane after plane whichever way the tensor is stored. For a count of
            // 32, prototype 3 at cell 5 is read from 5 * 32 + 3 = 163 when the channels are not
            // first.
            const std::size_t index = format.channels == Channels::kFirst ? k * cells + cell : cell * count + k;
            planes[k * cells + cell] = value_at(prototypes, format.type, format.scale, format.zero_point, index);
        }
    }
    return planes;
}

bbox literal_record(const float* v, const OutputFormat& format, float score, int label) {
    float a = v[0], b = v[1], c = v[2], d = v[3];
    if (format.units == BoxUnits::kInput) {
        a = a * static_cast<float>(format.input_width);
        b = b * static_cast<float>(format.input_height);
        c = c * static_cast<float>(format.input_width);
        d = d * static_cast<float>(format.input_height);
    }
    if (format.end_to_end) {
        return {a, b, c, d, score, label};
    }
    // Centre and size become corners after the scaling: 0.5, 0.5, 0.2, 0.4 on a 640 x 640 input is
    // 320, 320, 128, 256 and then 256, 192, 384, 448.
    return {a - c * 0.5f, b - d * 0.5f, a + c * 0.5f, b + d * 0.5f, score, label};
}

int literal_end_to_end_class(float value, int classes) {
    // The range tests run before the cast, because converting a NaN or an out-of-range float to
    // int is undefined. With 80 classes, 79.0 gives 79 while 80.0 and 2.5 give -1.
    return value >= 0.0f && value < static_cast<float>(classes) && value == std::floor(value) ? static_cast<int>(value)
                                                                                               : -1;
}

std::vector<int> literal_kept_of_format(const std::vector<bbox>& candidates, const OutputFormat& format,
                                        float overlap_threshold) {
    if (format.end_to_end) {
        // Nothing counts as overlapping, so the call only orders the positions by descending
        // score.
        return literal_kept_in_groups(candidates, format.classes, [](float) { return false; }, format.overlap_rule,
                                      Grouping::kClassAgnostic);
    }
    return literal_kept_in_groups(candidates, format.classes, overlap_threshold, format.overlap_rule,
                                  format.grouping);
}

std::vector<float> literal_float_rows(const unsigned char* tensor, const OutputFormat& format) {
    const std::size_t anchors = static_cast<std::size_t>(format.anchors);
    const std::size_t values = format.values_per_anchor();
    std::vector<float> rows(anchors * values);
    for (std::size_t anchor = 0; anchor < anchors; ++anchor) {
        for (std::size_t value = 0; value < values; ++value) {
            // The column layout stores one value of every anchor together: with 8400 anchors,
            // value 4 of anchor 10 sits at 4 * 8400 + 10 = 33610.
            const std::size_t index =
                format.layout == Layout::kColumns ? value * anchors + anchor : anchor * values + value;
            rows[anchor * values + value] = value_at(tensor, format.type, format.scale, format.zero_point, index);
        }
    }
    return rows;
}

// `anchors` is appended to, never cleared, so it has to arrive empty if its entries are to match
// the returned positions.
std::vector<bbox> literal_format_candidates(const std::vector<float>& rows, const OutputFormat& format,
                                            float threshold, std::vector<std::size_t>* anchors) {
    const std::size_t values = format.values_per_anchor();
    const std::size_t first_score = format.objectness ? anchor_row::kFirstClassScore : anchor_row::kBoxValues;
    std::vector<bbox> candidates;
    for (std::size_t anchor = 0; anchor < static_cast<std::size_t>(format.anchors); ++anchor) {
        const float* const v = rows.data() + anchor * values;
        if (format.end_to_end) {
            const int known = literal_end_to_end_class(v[kEndToEndClass], format.classes);
            if (v[kEndToEndScore] >= threshold && known >= 0) {
                candidates.push_back(literal_record(v, format, v[kEndToEndScore], known));
                if (anchors != nullptr) {
                    anchors->push_back(anchor);
                }
            }
            continue;
        }
        // Labels compare raw class scores even when objectness is present; a tie keeps the lower
        // class.
        int label = 0;
        for (int k = 1; k < format.classes; ++k) {
            if (v[first_score + static_cast<std::size_t>(k)] > v[first_score + static_cast<std::size_t>(label)]) {
                label = k;
            }
        }
        const float best = v[first_score + static_cast<std::size_t>(label)];
        float score = best;
        if (format.objectness) {
            const float objectness = v[anchor_row::kObjectness];
            // The two tests treat NaN differently: a NaN objectness is rejected here, while a NaN
            // product is not below the threshold and goes on.
            if (!(objectness >= threshold)) continue;
            score = objectness * best;
            if (score < threshold) continue;
        } else if (!(best >= threshold)) {
            continue;
        }
        candidates.push_back(literal_record(v, format, score, label));
        if (anchors != nullptr) {
            anchors->push_back(anchor);
        }
    }
    return candidates;
}

std::vector<float> literal_formatted_detections(const unsigned char* tensor, const OutputFormat& format,
                                                float confidence_threshold, float overlap_threshold) {
    const std::vector<bbox> candidates =
        literal_format_candidates(literal_float_rows(tensor, format), format, confidence_threshold);
    return rows_of(records_at(candidates, literal_kept_of_format(candidates, format, overlap_threshold)));
}

// All classes go through one literal_nms pass, held apart only by their shift; the format's own
// grouping and overlap rule are not consulted.
std::vector<float> literal_class_shifted_detections(const unsigned char* tensor, const OutputFormat& format,
                                                    float confidence_threshold, float overlap_threshold) {
    std::vector<bbox> moved;
    for (const bbox& b : literal_format_candidates(literal_float_rows(tensor, format), format, confidence_threshold)) {
        moved.push_back(shifted(b));
    }
    std::vector<bbox> kept;
    for (const bbox& b : literal_nms(moved, overlap_threshold)) {
        kept.push_back(unshifted(b));
    }
    return rows_of(kept);
}

LiteralDetails literal_details(const unsigned char* tensor, const OutputFormat& format, float confidence_threshold,
                               float overlap_threshold, const unsigned char* prototypes,
                               const PrototypeFormat& prototype_format) {
    const std::vector<float> rows = literal_float_rows(tensor, format);
    std::vector<std::size_t> anchors;
    const std::vector<bbox> candidates = literal_format_candidates(rows, format, confidence_threshold, &anchors);
    const std::vector<float> planes = prototypes != nullptr ? literal_prototypes(prototypes, prototype_format)
                                                            : std::vector<float>{};
    LiteralDetails details;
    // A position indexes candidates and anchors alike, and the anchor then finds the full row,
    // which still holds the keypoints and mask coefficients that the record leaves out.
    for (const int position : literal_kept_of_format(candidates, format, overlap_threshold)) {
        const std::size_t anchor = anchors[static_cast<std::size_t>(position)];
        const float* const v = rows.data() + anchor * format.values_per_anchor();
        details.anchors.push_back(static_cast<int>(anchor));
        for (std::size_t i = 0; i < format.keypoint_floats(); ++i) {
            float value = v[format.first_keypoint_value() + i];
            // Only the first two values of a keypoint are scaled, by width and by height. With
            // three values a keypoint, i = 4 is coordinate 1 and takes the height, while i = 5 is
            // coordinate 2 and stays as it is.
            const std::size_t coordinate = i % static_cast<std::size_t>(format.keypoint_values);
            if (format.units == BoxUnits::kInput && coordinate == 0) value = value * static_cast<float>(format.input_width);
            if (format.units == BoxUnits::kInput && coordinate == 1) value = value * static_cast<float>(format.input_height);
            details.keypoints.push_back(value);
        }
        if (prototypes != nullptr) {
            const std::vector<unsigned char> mask =
                literal_mask(planes, v + format.first_mask_coefficient(), candidates[static_cast<std::size_t>(position)],
                             format, prototype_format);
            details.masks.insert(details.masks.end(), mask.begin(), mask.end());
        }
    }
    return details;
}

}  // namespace lumeno
