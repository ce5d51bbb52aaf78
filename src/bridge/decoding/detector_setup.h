// A detector's set-up as Detector.java writes it once: what the tensor is,
// how to suppress, the frame geometry, the prototypes and where each part of
// the results lies. Read and checked on every call, since the record is an
// ordinary buffer that reflection can reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "frame_geometry.h"
#include "message.h"
#include "output_format.h"
#include "prototypes.h"
#include "suppression_settings.h"

namespace lumeno {

// The record's words; Detector.java holds the same positions.
namespace detector_record {
constexpr int kWords = 52;
constexpr int kFormat = 1;
constexpr int kSuppression = 11;
constexpr int kPads = 18;
constexpr int kGeometryGiven = 19;
constexpr int kGeometry = 20;
constexpr int kPrototypes = 38;
constexpr int kMaskSize = 44;
constexpr int kLayout = 45;
}  // namespace detector_record

// The bits of the settings word; SuppressionSettings.java holds the same
// values. The overlap rule's value lies in kRuleBits.
enum class SuppressionOption : int {
    kClassAgnostic = 2,
    kMultiLabel = 4,
    kStrictThresholds = 8,
    kBestClassOfProducts = 16,
    kWithoutSuppression = 32,
    kSuppressEndToEnd = 64,
};
constexpr int kRuleShift = 8;
constexpr int kRuleBits = 0xF << kRuleShift;

// The most detections a cap may ask for; SuppressionSettings.MAX_DETECTIONS.
constexpr int kMaxDetections = 100000;

// Which pad boxes and keypoints are mapped back with; DetectorOptions.Pads.
enum class Pads { kWholePixel, kAnchorFreeFamily, kAnchorBasedFamily };

// Where masks are given; DetectorOptions.MaskSize.
enum class MaskSize { kGrid, kInput, kFrame };

// Each part's first byte in the results buffer, and the bytes they take.
struct ResultsLayout {
    std::size_t rows;       // left, top, right, bottom, score, class: six floats a detection
    std::size_t anchors;    // an int32 a detection
    std::size_t keypoints;  // the format's keypoint floats a detection
    std::size_t windows;    // left, top, width, height, first mask byte: five int32 a detection
    std::size_t mask_memory;
    std::size_t mask_bytes;
    std::size_t total_bytes;
};

// Bytes of one results row, and of one mask window.
constexpr std::size_t kResultRowBytes = 6 * sizeof(float);
constexpr std::size_t kWindowBytes = 5 * sizeof(std::int32_t);

struct DetectorSetup {
    // Its overlap rule and grouping are the settings'.
    OutputFormat format;
    SuppressionSettings suppression;
    Pads pads;
    std::optional<FrameGeometry> geometry;
    std::optional<PrototypeFormat> prototypes;
    MaskSize mask_size;  // kFrame only with a geometry
    ResultsLayout layout;
};

// The set-up of `words` (detector_record::kWords of them), or empty with
// `problem` naming the first value refused.
std::optional<DetectorSetup> detector_setup(const std::int32_t* words, Message* problem);

}  // namespace lumeno
