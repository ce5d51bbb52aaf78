// The readable reference of the column arithmetic: one pass, one result each.
#include <stdexcept>

#include "lumeno/suppression.h"

namespace lumeno {

namespace {

// Only a shorter column is refused; a longer one passes and its surplus elements are ignored.
// Callers check before their loops, which index without bounds checks.
void require_at_least(const std::vector<float>& column, std::size_t length, const char* what) {
    if (column.size() < length) {
        throw std::invalid_argument(std::string(what) + " is shorter than the first column");
    }
}

// The first column sets the result's length, and the operation receives its element first, which
// matters for differences and quotients.
template <typename Operation>
std::vector<float> elementwise(const std::vector<float>& a, const std::vector<float>& b,
                               Operation operation) {
    require_at_least(b, a.size(), "second column");
    std::vector<float> result;
    result.reserve(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        result.push_back(operation(a[i], b[i]));
    }
    return result;
}

// The functor supplies both the test and the replacement. An element that fails the test is copied
// untouched, so a NaN stays NaN and a zero equal to the scalar keeps its sign.
template <typename Replace>
std::vector<float> clamp(const std::vector<float>& values, Replace replaces) {
    std::vector<float> result(values);
    for (float& value : result) {
        if (replaces(value)) {
            value = replaces.scalar;
        }
    }
    return result;
}

struct BelowScalar {
    float scalar;
    bool operator()(float value) const { return value < scalar; }
};

struct AboveScalar {
    float scalar;
    bool operator()(float value) const { return value > scalar; }
};

}  // namespace

}  // namespace lumeno

// The switch runs before any record is read, so an unknown code throws even for an empty set.
std::vector<float> GetPointFromRect(const std::vector<bbox>& records, int column) {
    float bbox::*field = nullptr;
    switch (column) {
        case kLeft: field = &bbox::x1; break;
        case kRight: field = &bbox::x2; break;
        case kTop: field = &bbox::y1; break;
        case kBottom: field = &bbox::y2; break;
        default: throw std::invalid_argument("column code must be 0, 1, 2 or 3");
    }
    std::vector<float> result;
    result.reserve(records.size());
    for (const bbox& record : records) {
        result.push_back(record.*field);
    }
    return result;
}

// Extents are inclusive: left 10 and right 19 give width 10. The difference is rounded before 1 is
// added, the same order as extent_term in the overlap kernel, whose bits must match. Nothing is
// clamped, so two negative extents give a positive area.
std::vector<float> ComputeArea(const std::vector<float>& left, const std::vector<float>& top,
                               const std::vector<float>& right,
                               const std::vector<float>& bottom) {
    const std::size_t n = left.size();
    lumeno::require_at_least(top, n, "top column");
    lumeno::require_at_least(right, n, "right column");
    lumeno::require_at_least(bottom, n, "bottom column");
    std::vector<float> result;
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float width = (right[i] - left[i]) + 1.0f;
        const float height = (bottom[i] - top[i]) + 1.0f;
        result.push_back(width * height);
    }
    return result;
}

// An inclusive extent, not a plain difference: 19 and 10 give 10, as in ComputeArea.
std::vector<float> Subtract(const std::vector<float>& a, const std::vector<float>& b) {
    return lumeno::elementwise(a, b, [](float x, float y) { return (x - y) + 1.0f; });
}

std::vector<float> Multiply(const std::vector<float>& a, const std::vector<float>& b) {
    return lumeno::elementwise(a, b, [](float x, float y) { return x * y; });
}

// A zero divisor does not throw: 0/0 gives NaN, which WhereLarger never lists, and a positive
// value over +0 gives infinity.
std::vector<float> Divide(const std::vector<float>& a, const std::vector<float>& b) {
    return lumeno::elementwise(a, b, [](float x, float y) { return x / y; });
}

// Raises the elements below the scalar to it: with scalar 0, {-3, 2} becomes {0, 2}. A NaN scalar
// changes nothing.
std::vector<float> Maximum(const float& scalar, const std::vector<float>& values) {
    return lumeno::clamp(values, lumeno::BelowScalar{scalar});
}

std::vector<float> Minimum(const float& scalar, const std::vector<float>& values) {
    return lumeno::clamp(values, lumeno::AboveScalar{scalar});
}

// The comparison is strict, so an element equal to the threshold is not listed. Positions come out
// ascending and distinct, as RemoveByIndexes needs them.
std::vector<int> WhereLarger(const std::vector<float>& values, const float& threshold) {
    std::vector<int> result;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] > threshold) {
            result.push_back(static_cast<int>(i));
        }
    }
    return result;
}

// The result follows the order of the positions, and a repeated position repeats its value.
std::vector<float> CopyByIndexes(const std::vector<float>& values,
                                 const std::vector<int>& positions) {
    std::vector<float> result;
    result.reserve(positions.size());
    for (const int position : positions) {
        if (position < 0 || static_cast<std::size_t>(position) >= values.size()) {
            throw std::out_of_range("position outside the column");
        }
        result.push_back(values[static_cast<std::size_t>(position)]);
    }
    return result;
}

// The empty check must come first, since end() - 1 is undefined on an empty list.
std::vector<int> RemoveLast(const std::vector<int>& list) {
    if (list.empty()) {
        throw std::invalid_argument("cannot remove the last element of an empty list");
    }
    return std::vector<int>(list.begin(), list.end() - 1);
}

// Positions refer to the list as passed in and must be ascending and distinct. From {5, 6, 7, 8},
// positions {1, 3} erase index 1, then index 3 - 1 = 2, leaving {5, 7}; given as {3, 1}, the
// second step would erase 5 instead of 6.
std::vector<int> RemoveByIndexes(const std::vector<int>& list, const std::vector<int>& positions) {
    std::vector<int> result(list);
    for (std::size_t k = 0; k < positions.size(); ++k) {
        // Earlier erases moved later elements k places toward the front.
        const long shifted = static_cast<long>(positions[k]) - static_cast<long>(k);
        // Tested against the shrunken list after the shift; a repeated 0 becomes -1 here and
        // throws. The caller's list is unchanged, as the erases work on a copy.
        if (shifted < 0 || static_cast<std::size_t>(shifted) >= result.size()) {
            throw std::out_of_range("position outside the list");
        }
        result.erase(result.begin() + shifted);
    }
    return result;
}
