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

// Ordered comparison: a NaN objectness or threshold fails.
inline bool objectness_passes(float objectness, float threshold) { return objectness >= threshold; }

// The score of objectness x best class: a NaN passes, as it is not below the threshold.
inline bool score_passes(float score, float threshold) { return !(score < threshold); }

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
Verdict judge(float objectness, const ScoreOf& score_of, int classes, float threshold) {
    if (!objectness_passes(objectness, threshold)) {
        return {false, 0, 0.0f};
    }
    const BestClass best = best_class(score_of, classes);
    const float score = objectness * best.score;
    return {score_passes(score, threshold), best.label, score};
}

template <typename ScoreOf>
Verdict judge_without_objectness(const ScoreOf& score_of, int classes, float threshold) {
    const BestClass best = best_class(score_of, classes);
    return {best_score_passes(best.score, threshold), best.label, best.score};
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
