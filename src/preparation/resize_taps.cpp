#include "resize_taps.h"

#include <algorithm>
#include <cmath>

namespace lumeno {

void resize_taps(Axis axis, int source, int target, Tap* taps) {
    // OpenCV's own steps: the scale as the inverse of target / source in
    // double precision, the position rounded to single precision.
    const double scale = 1.0 / (static_cast<double>(target) / source);
    for (int t = 0; t < target; ++t) {
        const float position = static_cast<float>((t + 0.5) * scale - 0.5);
        int first = static_cast<int>(std::floor(position));
        float fraction = position - static_cast<float>(first);
        if (axis == Axis::kAcross && (first < 0 || first >= source - 1)) {
            first = first < 0 ? 0 : source - 1;
            fraction = 0.0f;
        }
        const int second_weight = static_cast<int>(std::nearbyint(fraction * kWeightOne));
        const int first_weight = static_cast<int>(std::nearbyint((1.0f - fraction) * kWeightOne));
        taps[t] = Tap{std::clamp(first, 0, source - 1), std::clamp(first + 1, 0, source - 1), first_weight,
                      second_weight};
    }
}

}  // namespace lumeno
