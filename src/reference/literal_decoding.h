// Decoding of every tensor format written plainly, then suppressed by the
// references: the oracle that decoding and the entry points are held to.
#pragma once

#include <vector>

#include "lumeno/suppression.h"
#include "output_format.h"
#include "prototypes.h"
#include "suppression_settings.h"

namespace lumeno {

// Every value converted to float, anchor after anchor: values_per_anchor()
// floats an anchor.
std::vector<float> literal_float_rows(const unsigned char* tensor, const OutputFormat& format);

// Every prototype converted to float, prototype after prototype, row after row.
std::vector<float> literal_prototypes(const unsigned char* prototypes, const PrototypeFormat& format);

// The record of an anchor's float values: the box scaled by the input width
// and height unless in pixels, then turned into corners (an end-to-end
// row's are corners already).
bbox literal_record(const float* values, const OutputFormat& format, float score, int label);

// An end-to-end row's class value as a class: a whole number below
// `classes`, else -1 (a NaN too).
int literal_end_to_end_class(float value, int classes);

// The kept positions of the OutputFormat path, in result order: suppressed
// as the format says; an end-to-end head's all kept.
std::vector<int> literal_kept_of_format(const std::vector<bbox>& candidates, const OutputFormat& format,
                                        float overlap_threshold);

// The accepted anchors of the float rows, in anchor order, as records.
// Their anchors go into `anchors` when it is given.
std::vector<bbox> literal_format_candidates(const std::vector<float>& rows, const OutputFormat& format,
                                            float threshold, std::vector<std::size_t>* anchors = nullptr);

// Every detection, six floats each: left, top, right, bottom, score, class,
// the candidates suppressed by the groups' reference.
std::vector<float> literal_formatted_detections(const unsigned char* tensor, const OutputFormat& format,
                                                float confidence_threshold, float overlap_threshold);

// The same for the class-shift adapter's entry points: the own-area
// reference over the candidates moved by their class shift, the shift taken
// off again.
std::vector<float> literal_class_shifted_detections(const unsigned char* tensor, const OutputFormat& format,
                                                    float confidence_threshold, float overlap_threshold);

// What each kept detection brings besides its row, in the rows' order.
struct LiteralDetails {
    std::vector<int> anchors;
    // keypoint_floats() values a detection.
    std::vector<float> keypoints;
    // The whole prototype grid a detection, row after row.
    std::vector<unsigned char> masks;
};

// The details of every kept detection, written plainly: keypoints read from
// the float rows and scaled as the boxes are; each mask over the whole grid,
// every prototype converted to float first, a cell inside when its column and
// row lie within the box scaled to the grid and the sum of coefficient times
// prototype, k = 0, 1, ..., is above 0. Masks only when `prototypes` is given.
LiteralDetails literal_details(const unsigned char* tensor, const OutputFormat& format, float confidence_threshold,
                               float overlap_threshold, const unsigned char* prototypes,
                               const PrototypeFormat& prototype_format);

// What a detector keeps under the settings, written plainly: thresholds
// compared in float32 (with > under the strict test, else >=), the overlap
// with the double itself under the strict test; multi-label candidates in
// anchor order, then class order; with a class offset, one greedy loop over
// every class on corners moved in float32; the first max_detections kept.
struct LiteralDetections {
    // Six floats a detection: left, top, right, bottom, score, class.
    std::vector<float> rows;
    std::vector<int> anchors;
};
LiteralDetections literal_detections(const unsigned char* tensor, const OutputFormat& format,
                                     const SuppressionSettings& settings);

}  // namespace lumeno
