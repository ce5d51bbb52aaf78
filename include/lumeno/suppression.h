// Detection records and the box-suppression functions the library exports.
//
// This header and bridge.h declare everything the library exports, and
// nothing else; what is not exported lives in namespace lumeno under src/.
// The names below, their mixed styles (CamelCase primitives, snake_case
// argsort_byscore, nms and detector, the bbox record, the unscoped column
// codes) and their global namespace are fixed by the binary interface that
// apps link against, so they stay as they are.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

#define LUMENO_API __attribute__((visibility("default")))

// One detection. Coordinates are input pixels; between decoding and
// marshalling they carry the class shift: label * 7680 on every axis.
struct bbox {
    float x1;
    float y1;
    float x2;
    float y2;
    float score;
    int label;
};

static_assert(sizeof(float) == 4 && sizeof(int) == 4, "32-bit float and int expected");
static_assert(sizeof(bbox) == 24, "bbox is six 4-byte fields, no padding");
static_assert(std::is_standard_layout_v<bbox>, "bbox must stay standard layout");
static_assert(std::is_trivial_v<bbox>, "bbox must stay a plain aggregate");
static_assert(offsetof(bbox, x1) == 0 && offsetof(bbox, y1) == 4 && offsetof(bbox, x2) == 8 &&
                  offsetof(bbox, y2) == 12 && offsetof(bbox, score) == 16 &&
                  offsetof(bbox, label) == 20,
              "bbox field order is x1, y1, x2, y2, score, label");

// Column codes of GetPointFromRect. Right comes before top on purpose:
// the codes are part of the exported interface and are not the field order.
enum ColumnCode : int { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };

// Column primitives. Each returns a new vector whose length follows its first
// vector argument and never modifies an argument. Broken preconditions (a
// shorter second column, a position out of range, a bad column code) throw
// std::invalid_argument or std::out_of_range instead of reading out of bounds.

LUMENO_API std::vector<float> GetPointFromRect(const std::vector<bbox>& records, int column);

// (right - left + 1) * (bottom - top + 1), nothing clamped.
LUMENO_API std::vector<float> ComputeArea(const std::vector<float>& left,
                                          const std::vector<float>& top,
                                          const std::vector<float>& right,
                                          const std::vector<float>& bottom);

// (a - b) + 1: extents are counted inclusively.
LUMENO_API std::vector<float> Subtract(const std::vector<float>& a, const std::vector<float>& b);
LUMENO_API std::vector<float> Multiply(const std::vector<float>& a, const std::vector<float>& b);
LUMENO_API std::vector<float> Divide(const std::vector<float>& a, const std::vector<float>& b);

// Ordered comparisons: NaN elements and a NaN scalar leave elements unchanged.
LUMENO_API std::vector<float> Maximum(const float& scalar, const std::vector<float>& values);
LUMENO_API std::vector<float> Minimum(const float& scalar, const std::vector<float>& values);

// Ascending positions whose value is strictly greater than the threshold.
LUMENO_API std::vector<int> WhereLarger(const std::vector<float>& values, const float& threshold);

LUMENO_API std::vector<float> CopyByIndexes(const std::vector<float>& values,
                                            const std::vector<int>& positions);
LUMENO_API std::vector<int> RemoveLast(const std::vector<int>& list);

// Erases, for k = 0, 1, ..., the element standing at positions[k] - k.
LUMENO_API std::vector<int> RemoveByIndexes(const std::vector<int>& list,
                                            const std::vector<int>& positions);

// Record positions by ascending score; NaN scores come first.
LUMENO_API std::vector<int> argsort_byscore(const std::vector<bbox>& records);

// Greedy suppression, highest score first. A remaining record is dropped when
// its intersection with the kept one, divided by its own area, exceeds the
// threshold. Returns copies of the kept records.
LUMENO_API std::vector<bbox> nms(const std::vector<bbox>& records, const float& threshold);
