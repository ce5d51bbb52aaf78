#include "literal_decoding.h"

#include <cstring>

#include "literal_nms.h"

namespace lumeno {

namespace {

float value_at(const unsigned char* tensor, const OutputFormat& format, std::size_t index) {
    if (format.type == ElementType::kUint8) {
        const int q = tensor[index];
        return static_cast<float>(q - format.zero_point) * format.scale;
    }
    if (format.type == ElementType::kInt8) {
        signed char q;
        std::memcpy(&q, tensor + index, 1);
        return static_cast<float>(static_cast<int>(q) - format.zero_point) * format.scale;
    }
    float value;
    std::memcpy(&value, tensor + index * sizeof value, sizeof value);
    return value;
}

float shift_of(int label, const OutputFormat& format) {
    return format.convention == Convention::kClassShift ? layout::class_shift(label) : 0.0f;
}

// The kept candidates in result order.
std::vector<bbox> literal_kept_candidates(const std::vector<bbox>& candidates, const OutputFormat& format,
                                          float overlap_threshold) {
    if (format.convention == Convention::kClassShift) {
        return literal_nms(candidates, overlap_threshold);
    }
    return records_at(candidates, literal_kept_in_groups(candidates, format.classes, overlap_threshold,
                                                         format.overlap_rule, format.grouping));
}

}  // namespace

std::vector<float> literal_float_rows(const unsigned char* tensor, const OutputFormat& format) {
    const std::size_t anchors = static_cast<std::size_t>(format.anchors);
    const std::size_t values = format.values_per_anchor();
    std::vector<float> rows(anchors * values);
    for (std::size_t anchor = 0; anchor < anchors; ++anchor) {
        for (std::size_t value = 0; value < values; ++value) {
            const std::size_t index =
                format.layout == Layout::kColumns ? value * anchors + anchor : anchor * values + value;
            rows[anchor * values + value] = value_at(tensor, format, index);
        }
    }
    return rows;
}

std::vector<bbox> literal_format_candidates(const std::vector<float>& rows, const OutputFormat& format,
                                            float threshold, std::vector<std::size_t>* anchors) {
    const std::size_t values = format.values_per_anchor();
    const std::size_t first_score = format.objectness ? layout::kFirstClassScore : layout::kBoxValues;
    std::vector<bbox> candidates;
    for (std::size_t anchor = 0; anchor < static_cast<std::size_t>(format.anchors); ++anchor) {
        const float* const v = rows.data() + anchor * values;
        int label = 0;
        for (int k = 1; k < format.classes; ++k) {
            if (v[first_score + static_cast<std::size_t>(k)] > v[first_score + static_cast<std::size_t>(label)]) {
                label = k;
            }
        }
        const float best = v[first_score + static_cast<std::size_t>(label)];
        float score = best;
        if (format.objectness) {
            const float objectness = v[layout::kObjectness];
            if (!(objectness >= threshold)) continue;
            score = objectness * best;
            if (score < threshold) continue;
        } else if (!(best >= threshold)) {
            continue;
        }
        float x = v[0], y = v[1], w = v[2], h = v[3];
        if (format.units == BoxUnits::kInput) {
            x = x * static_cast<float>(format.input_width);
            y = y * static_cast<float>(format.input_height);
            w = w * static_cast<float>(format.input_width);
            h = h * static_cast<float>(format.input_height);
        }
        bbox box{x - w * 0.5f, y - h * 0.5f, x + w * 0.5f, y + h * 0.5f, score, label};
        if (format.convention == Convention::kClassShift) {
            const float shift = shift_of(label, format);
            box = {box.x1 + shift, box.y1 + shift, box.x2 + shift, box.y2 + shift, score, label};
        }
        candidates.push_back(box);
        if (anchors != nullptr) {
            anchors->push_back(anchor);
        }
    }
    return candidates;
}

std::vector<float> literal_formatted_detections(const unsigned char* tensor, const OutputFormat& format,
                                                float confidence_threshold, float overlap_threshold) {
    const std::vector<bbox> kept = literal_kept_candidates(
        literal_format_candidates(literal_float_rows(tensor, format), format, confidence_threshold), format,
        overlap_threshold);
    std::vector<float> detections;
    for (const bbox& b : kept) {
        const float shift = shift_of(b.label, format);
        detections.insert(detections.end(), {b.x1 - shift, b.y1 - shift, b.x2 - shift, b.y2 - shift, b.score,
                                             static_cast<float>(b.label)});
    }
    return detections;
}

}  // namespace lumeno
