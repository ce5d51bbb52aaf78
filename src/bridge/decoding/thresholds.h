// Thresholds given as doubles, turned into the float bounds the kernels
// compare with, so that no kernel needs a double. For a float f and a double
// t, f > t exactly when f > the largest float not above t.
#pragma once

#include <cfloat>
#include <cmath>

namespace lumeno {

inline float largest_float_not_above(double t) {
    if (std::isnan(t)) {
        return NAN;
    }
    if (t >= static_cast<double>(FLT_MAX)) {
        return std::isinf(t) ? INFINITY : FLT_MAX;
    }
    if (t < -static_cast<double>(FLT_MAX)) {
        return -INFINITY;
    }
    const auto nearest = static_cast<float>(t);
    return static_cast<double>(nearest) > t ? std::nextafter(nearest, -INFINITY) : nearest;
}

// The nearest float, ties to the lower one; beyond the floats, an infinity.
inline float nearest_float(double t) {
    const float below = largest_float_not_above(t);
    const float above = -largest_float_not_above(-t);
    return t - static_cast<double>(below) <= static_cast<double>(above) - t ? below : above;
}

// The float bound b that a value v passes when v >= b. Confidence is compared
// in float32, as a float tensor meets a Python number in torch: at least the
// nearest float, or under the strict test above it.
inline float confidence_bound(double threshold, bool strict) {
    const float nearest = nearest_float(threshold);
    return strict ? std::nextafter(nearest, INFINITY) : nearest;
}

// The float bound b that an overlap v suppresses beyond when v > b: under the
// strict test the double itself is the bound, as torchvision compares a
// float overlap with a double; else the nearest float, as a float threshold
// has always been taken.
inline float overlap_bound(double threshold, bool strict) {
    return strict ? largest_float_not_above(threshold) : nearest_float(threshold);
}

}  // namespace lumeno
