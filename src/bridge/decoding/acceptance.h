// Which anchors decoding accepts, their class and score, and their record:
// the one definition every decoder of the library uses.
#pragma once

#include "lumeno/suppression.h"

namespace lumeno {

struct BestClass {
    int label;
    float score;
};

// `score_of(k)` is class k's score. A later class must score strictly higher
// to take over, so ties keep the lower class and a NaN never takes over,
// while a NaN score of class 0 stays.
template <typename ScoreOf>
BestClass best_class(const ScoreOf& score_of, int classes) {
    BestClass best{0, score_of(0)};
    for (int k = 1; k < classes; ++k) {
        const float score = score_of(k);
        if (score > best.score) {
            best = {k, score};
        }
    }
    return best;
}

// How anchors become candidates. A value passes when it is at least
// `bound` (thresholds.h turns the settings' thresholds into it).
struct Selection {
    float bound;
    // The peers' tests: a NaN objectness x class score fails as well.
    bool strict;
    // With objectness, the best class is the first largest product
    // objectness x class score, not the first largest class score: the two
    // differ where two products round to one float.
    bool best_class_of_products;
    // Every class whose score passes makes a candidate of its own.
    bool multi_label;
};

// The selection of the OutputFormat path: the best class, at least the threshold.
constexpr Selection best_class_at_least(float threshold) { return {threshold, false, false, false}; }

// Ordered comparison: a NaN objectness or threshold fails.
inline bool objectness_passes(float objectness, float threshold) { return objectness >= threshold; }

// The score of objectness x class: a NaN passes, as it is not below the
// threshold, unless the test is strict.
inline bool score_passes(float score, const Selection& selection) {
    return selection.strict ? score >= selection.bound : !(score < selection.bound);
}

// Without objectness the best class score is the score, and the ordered
// comparison fails a NaN.
inline bool best_score_passes(float score, float threshold) { return score >= threshold; }

struct Verdict {
    bool accepted;
    int label;
    float score;
};

// Reads the class scores only when the objectness passes, and never the box.
template <typename ScoreOf>
Verdict judge(float objectness, const ScoreOf& score_of, int classes, const Selection& selection) {
    if (!objectness_passes(objectness, selection.bound)) {
        return {false, 0, 0.0f};
    }
    if (selection.best_class_of_products) {
        const BestClass best = best_class([&](int k) { return objectness * score_of(k); }, classes);
        return {score_passes(best.score, selection), best.label, best.score};
    }
    const BestClass best = best_class(score_of, classes);
    const float score = objectness * best.score;
    return {score_passes(score, selection), best.label, score};
}

template <typename ScoreOf>
Verdict judge_without_objectness(const ScoreOf& score_of, int classes, const Selection& selection) {
    const BestClass best = best_class(score_of, classes);
    return {best_score_passes(best.score, selection.bound), best.label, best.score};
}

// Multi-label: class `label` of an anchor whose objectness (1 without one) has passed.
inline Verdict class_verdict(bool with_objectness, float objectness, float class_score, int label,
                             const Selection& selection) {
    if (!with_objectness) {
        return {best_score_passes(class_score, selection.bound), label, class_score};
    }
    const float score = objectness * class_score;
    return {score_passes(score, selection), label, score};
}

// Centre and size in pixels to corners.
inline bbox corners(float centre_x, float centre_y, float width, float height, const Verdict& verdict) {
    const float half_width = width * 0.5f;
    const float half_height = height * 0.5f;
    return bbox{centre_x - half_width, centre_y - half_height, centre_x + half_width, centre_y + half_height,
                verdict.score,         verdict.label};
}

// The corners moved by `shift` on both axes.
inline bbox shifted(const bbox& box, float shift) {
    return bbox{box.x1 + shift, box.y1 + shift, box.x2 + shift, box.y2 + shift, box.score, box.label};
}

}  // namespace lumeno
