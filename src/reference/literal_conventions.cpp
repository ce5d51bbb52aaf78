/*
 * Turns a raw output tensor into the detections kept under given suppression settings.
 * literal_detections converts the tensor to float rows, add_candidates appends zero or more
 * candidates for an anchor, and kept_positions chooses among their records by index. Candidates
 * and records stay index-aligned, which is how a kept position leads back to its anchor.
 */
#include "literal_decoding.h"
#include "literal_nms.h"

namespace lumeno {

namespace {

struct Candidate {
    bbox record;
    int anchor;
};

// A NaN value fails in both modes, because an ordered comparison with NaN is false.
bool passes(float value, float conf, bool strict) { return strict ? value > conf : value >= conf; }

// The product's test lets a NaN pass unless strict, as it always has.
bool product_passes(float value, float conf, bool strict) { return strict ? value > conf : !(value < conf); }

void add_candidates(const float* v, int anchor, const OutputFormat& format, const SuppressionSettings& settings,
                    std::vector<Candidate>& out) {
    const auto conf = static_cast<float>(settings.confidence);
    const bool strict = settings.strict_thresholds;
    if (format.end_to_end) {
        const float score = v[kEndToEndScore];
        const int label = literal_end_to_end_class(v[kEndToEndClass], format.classes);
        if (passes(score, conf, strict) && label >= 0) {
            out.push_back({literal_record(v, format, score, label), anchor});
        }
        return;
    }
    // The objectness gate is separate from the product test further down: with a threshold of 0.4,
    // objectness 0.6 passes here, yet a class score of 0.5 makes the product 0.3 and is dropped
    // later.
    const float objectness = format.objectness ? v[anchor_row::kObjectness] : 1.0f;
    if (format.objectness && !passes(objectness, conf, strict)) {
        return;
    }
    const float* scores = v + format.first_class_score();
    const auto score_of = [&](int k) { return format.objectness ? objectness * scores[k] : scores[k]; };
    const auto score_passes = [&](float score) {
        return format.objectness ? product_passes(score, conf, strict) : passes(score, conf, strict);
    };
    if (settings.multi_label) {
        for (int k = 0; k < format.classes; ++k) {
            if (score_passes(score_of(k))) {
                out.push_back({literal_record(v, format, score_of(k), k), anchor});
            }
        }
        return;
    }
    // Only a strictly higher score moves the label, so a tie stays with the lower class. Ranking
    // by product can differ from ranking by raw score, because rounding may make two products
    // equal.
    int label = 0;
    for (int k = 1; k < format.classes; ++k) {
        const bool higher = settings.best_class_of_products ? score_of(k) > score_of(label) : scores[k] > scores[label];
        if (higher) {
            label = k;
        }
    }
    if (score_passes(score_of(label))) {
        out.push_back({literal_record(v, format, score_of(label), label), anchor});
    }
}

std::vector<int> kept_positions(const std::vector<bbox>& records, const OutputFormat& format,
                                const SuppressionSettings& settings) {
    // A predicate that is never true keeps every record; the call still matters because it puts
    // the positions in descending score order, which the cap in literal_detections relies on.
    if (!settings.suppress) {
        return literal_kept_in_groups(records, format.classes, [](float) { return false; }, settings.rule,
                                      Grouping::kClassAgnostic);
    }
    const double threshold = settings.overlap;
    const auto as_float = static_cast<float>(threshold);
    // The width of the comparison decides borderline cases: for a threshold of 0.6, an overlap
    // equal to the float nearest 0.6 (about 0.60000002) is beyond the double but not beyond the
    // float.
    const OverlapBeyond beyond = settings.strict_thresholds
                                     ? OverlapBeyond([threshold](float o) { return static_cast<double>(o) > threshold; })
                                     : OverlapBeyond([as_float](float o) { return o > as_float; });
    // With an offset of 1000, class 2 moves by 2000 on both axes, so x1 = 10 becomes 2010 and
    // classes are driven apart within one class-agnostic pass. Only positions are returned, so the
    // moved corners never reach the result.
    if (settings.class_offset > 0.0f && settings.grouping == Grouping::kByClass) {
        std::vector<bbox> offset;
        for (const bbox& r : records) {
            const float shift = static_cast<float>(r.label) * settings.class_offset;
            offset.push_back({r.x1 + shift, r.y1 + shift, r.x2 + shift, r.y2 + shift, r.score, r.label});
        }
        return literal_kept_in_groups(offset, format.classes, beyond, settings.rule, Grouping::kClassAgnostic);
    }
    return literal_kept_in_groups(records, format.classes, beyond, settings.rule, settings.grouping);
}

}  // namespace

LiteralDetections literal_detections(const unsigned char* tensor, const OutputFormat& format,
                                     const SuppressionSettings& settings) {
    const std::vector<float> rows = literal_float_rows(tensor, format);
    std::vector<Candidate> candidates;
    for (int anchor = 0; anchor < format.anchors; ++anchor) {
        add_candidates(rows.data() + static_cast<std::size_t>(anchor) * format.values_per_anchor(), anchor, format,
                       settings, candidates);
    }
    std::vector<bbox> records;
    for (const Candidate& c : candidates) {
        records.push_back(c.record);
    }
    LiteralDetections result;
    for (const int position : kept_positions(records, format, settings)) {
        // Zero or a negative maximum means no limit.
        if (settings.max_detections > 0 && result.anchors.size() == static_cast<std::size_t>(settings.max_detections)) {
            break;
        }
        const bbox& b = records[static_cast<std::size_t>(position)];
        result.rows.insert(result.rows.end(), {b.x1, b.y1, b.x2, b.y2, b.score, static_cast<float>(b.label)});
        result.anchors.push_back(candidates[static_cast<std::size_t>(position)].anchor);
    }
    return result;
}

}  // namespace lumeno
