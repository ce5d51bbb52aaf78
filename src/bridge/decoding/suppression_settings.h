// How the candidates of a tensor are chosen and suppressed: the settings a
// detector is set up with once, beside what the tensor is.
#pragma once

#include "suppress.h"

namespace lumeno {

struct SuppressionSettings {
    // Objectness and score are compared with it rounded to float32, as torch
    // compares a float32 tensor with a Python number (thresholds.h).
    double confidence;
    // The overlap above which a lower-scoring candidate is removed.
    double overlap;
    OverlapRule rule;
    Grouping grouping;
    // At most this many detections, suppression stopping once they are kept.
    int max_detections;
    // Every (anchor, class) pair whose score passes is a candidate, not only
    // the best class of each anchor.
    bool multi_label;
    // Above 0: one suppression over all classes on corners moved by class x
    // this step in float32; the returned corners are the decoded ones.
    float class_offset;
    // Strict > for objectness and score, the overlap compared as a double.
    bool strict_thresholds;
    // With objectness, the best class is the first largest product
    // objectness x class score, not the largest class score.
    bool best_class_of_products;
    // Whether to suppress at all: end-to-end outputs need none.
    bool suppress;
};

}  // namespace lumeno
