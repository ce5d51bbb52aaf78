// Every value of the record is checked before any is used: a record altered
// through reflection must be refused, never read past or trusted.
#include "detector_setup.h"

#include <cmath>

#include "record_words.h"

namespace lumeno {

namespace {

namespace record = detector_record;

// 126 is the sum of the six option bits, 2 to 64. With the rule bits 0xF00 the mask is 0xF7E, so
// bit 0 and everything from bit 12 up is refused.
constexpr int kKnownSuppressionOptions = 126 | kRuleBits;
constexpr int kFormatSuppressionBits =
    static_cast<int>(FormatOption::kOwnArea) | static_cast<int>(FormatOption::kClassAgnostic);

constexpr bool has(int options, SuppressionOption option) { return (options & static_cast<int>(option)) != 0; }

std::optional<OutputFormat> format_of(const std::int32_t* w, Message* problem) {
    // detector_setup later overwrites the format's rule and grouping with those of the settings.
    // Bits set here would be silently lost, so they are refused instead.
    if ((w[2] & kFormatSuppressionBits) != 0) {
        *problem = message("format options are 0x%x; the suppression settings hold the rule and grouping",
                           static_cast<unsigned>(w[2]));
        return std::nullopt;
    }
    return output_format({w[0], w[1], w[2], float_of(w[3]), w[4], w[5], w[6], w[7], w[8], w[9]}, problem);
}

// An end-to-end head has suppressed its rows itself: they are suppressed
// again only when the settings ask for it.
std::optional<SuppressionSettings> settings_of(const std::int32_t* w, const OutputFormat& format, Message* problem) {
    // A double takes two words, so the settings fill seven: two each for confidence and overlap,
    // then options, class offset and cap. That is why kPads is kSuppression + 7.
    const double confidence = double_of(w[0], w[1]);
    const double overlap = double_of(w[2], w[3]);
    const int options = w[4];
    const float class_offset = float_of(w[5]);
    if (!std::isfinite(confidence)) {
        *problem = message("confidence is %g; a finite value expected", confidence);
        return std::nullopt;
    }
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(overlap >= 0.0 && overlap <= 1.0)) {
        *problem = message("overlap is %g; 0 to 1 expected", overlap);
        return std::nullopt;
    }
    if ((options & ~kKnownSuppressionOptions) != 0) {
        *problem = message("suppression options are 0x%x; bits 0x%x are unknown", static_cast<unsigned>(options),
                           static_cast<unsigned>(options & ~kKnownSuppressionOptions));
        return std::nullopt;
    }
    // NaN fails both halves, a negative offset fails the second, and infinity is stopped by
    // isfinite.
    if (!(class_offset == 0.0f || (class_offset > 0.0f && std::isfinite(class_offset)))) {
        *problem = message("class offset is %g; 0 or a finite value above 0 expected", static_cast<double>(class_offset));
        return std::nullopt;
    }
    // Options of 0x204 hold rule 2 beside the multi-label bit. Four bits can carry 0 to 15, so the
    // range is checked before the value is cast to an OverlapRule.
    const int rule = (options & kRuleBits) >> kRuleShift;
    if (!in_range("overlap rule", rule, 0, static_cast<int>(kLastOverlapRule), problem) ||
        !in_range("max detections", w[6], 1, kMaxDetections, problem)) {
        return std::nullopt;
    }
    // The values are matched to the fields by position. In the last one, kWithoutSuppression wins
    // over kSuppressEndToEnd: for an end-to-end format, options of 0 give false, 64 gives true and
    // 96 gives false again.
    return SuppressionSettings{confidence,
                               overlap,
                               static_cast<OverlapRule>(rule),
                               has(options, SuppressionOption::kClassAgnostic) ? Grouping::kClassAgnostic
                                                                               : Grouping::kByClass,
                               w[6],
                               has(options, SuppressionOption::kMultiLabel),
                               class_offset,
                               has(options, SuppressionOption::kStrictThresholds),
                               has(options, SuppressionOption::kBestClassOfProducts),
                               !has(options, SuppressionOption::kWithoutSuppression) &&
                                   (!format.end_to_end || has(options, SuppressionOption::kSuppressEndToEnd))};
}

// The geometry, when given, fits the format's input.
bool geometry_read(const std::int32_t* words, const OutputFormat& format, DetectorSetup* setup, Message* problem) {
    if (!in_range("geometry given", words[record::kGeometryGiven], 0, 1, problem)) {
        return false;
    }
    // The geometry words are not looked at in this case, and setup->geometry stays empty, which
    // later code takes as no mapping.
    if (words[record::kGeometryGiven] == 0) {
        return true;
    }
    setup->geometry = frame_geometry(words + record::kGeometry, problem);
    if (!setup->geometry) {
        return false;
    }
    // Boxes come out in the format's input pixels, and the geometry's pads and gains are measured
    // in its own. Two different inputs would map detections to wrong places without any error.
    if (setup->geometry->input_width != format.input_width || setup->geometry->input_height != format.input_height) {
        *problem = message("the geometry's input is %d x %d; the format's is %d x %d", setup->geometry->input_width,
                           setup->geometry->input_height, format.input_width, format.input_height);
        return false;
    }
    return true;
}

// Has to run after geometry_read, because the check for frame-sized masks looks at
// setup->geometry.
bool prototypes_read(const std::int32_t* words, DetectorSetup* setup, Message* problem) {
    const std::int32_t* w = words + record::kPrototypes;
    // Checked before the cast, so that mask_size holds one of the three named values and the
    // switches over it are complete.
    if (!in_range("mask size", words[record::kMaskSize], 0, 2, problem)) {
        return false;
    }
    setup->mask_size = static_cast<MaskSize>(words[record::kMaskSize]);
    // No prototypes: the mask coefficients, if any, are read past.
    if (w[0] == 0) {
        return true;
    }
    setup->prototypes = prototype_format({w[0], w[1], w[2], w[3], float_of(w[4]), w[5]}, setup->format, problem);
    if (!setup->prototypes) {
        return false;
    }
    // The frame plane takes its width and height from the geometry, so without one there is no
    // plane to resample to.
    if (setup->mask_size == MaskSize::kFrame && !setup->geometry) {
        *problem = message("masks at the frame size need a geometry");
        return false;
    }
    return true;
}

// Each part starts at or after the end of the one before and the last ends
// within the total: no write of one part reaches another or past the buffer.
// In 64 bits, where a cap of keypoints of any count cannot overflow.
bool layout_read(const std::int32_t* w, DetectorSetup* setup, Message* problem) {
    using Bytes = unsigned long long;
    // Sizes are worked out for the cap and not for a frame's actual count, so one check of the
    // layout holds for any number of detections kept.
    const auto capacity = static_cast<Bytes>(setup->suppression.max_detections);
    const Bytes keypoint_floats = static_cast<Bytes>(setup->format.keypoints) *
                                  static_cast<Bytes>(setup->format.keypoint_values);
    // The mask memory counts as 0 here because its size is a word of its own, added after the
    // loop.
    const Bytes sizes[] = {capacity * kResultRowBytes, capacity * sizeof(std::int32_t),
                           capacity * keypoint_floats * sizeof(float), capacity * kWindowBytes, 0};
    const char* names[] = {"rows", "anchors", "keypoints", "mask windows", "mask memory"};
    std::size_t starts[5];
    Bytes end = 0;
    for (int part = 0; part < 5; ++part) {
        // The sign is tested first, since a negative word cast to unsigned would be huge and pass
        // the comparison. Gaps between parts are allowed. With a cap of 300, rows at byte 0 end at
        // 7200, so anchors may start at 7200 or later.
        if (w[part] < 0 || static_cast<Bytes>(w[part]) < end) {
            *problem = message("results %s start at byte %d; at least %llu expected", names[part], w[part], end);
            return false;
        }
        starts[part] = static_cast<std::size_t>(w[part]);
        end = static_cast<Bytes>(w[part]) + sizes[part];
    }
    // Keeps the size from being negative before it is cast and added to the end.
    if (!in_range("mask bytes", w[5], 0, 0x7fffffff, problem)) {
        return false;
    }
    end += static_cast<Bytes>(w[5]);
    if (w[6] < 0 || static_cast<Bytes>(w[6]) < end) {
        *problem = message("results take %d bytes; at least %llu expected", w[6], end);
        return false;
    }
    setup->layout = {starts[0], starts[1], starts[2], starts[3], starts[4], static_cast<std::size_t>(w[5]),
                     static_cast<std::size_t>(w[6])};
    return true;
}

}  // namespace

std::optional<DetectorSetup> detector_setup(const std::int32_t* words, Message* problem) {
    // Comes before any other word is read, since a different length means the positions below
    // cannot be relied on.
    if (words[0] != record::kWords) {
        *problem = message("the set-up record says %d words; %d expected", words[0], record::kWords);
        return std::nullopt;
    }
    const std::optional<OutputFormat> format = format_of(words + record::kFormat, problem);
    // The settings are read only once the format is accepted: they need its end_to_end, and a
    // second failure would overwrite the first message. The test of the pads below is guarded in
    // the same way.
    const std::optional<SuppressionSettings> settings =
        format ? settings_of(words + record::kSuppression, *format, problem) : std::nullopt;
    if (!settings || !in_range("pads", words[record::kPads], 0, 2, problem)) {
        return std::nullopt;
    }
    // The geometry, prototypes, mask size and layout are placeholders here, filled in by the three
    // readers below.
    DetectorSetup setup{*format, *settings, static_cast<Pads>(words[record::kPads]), std::nullopt, std::nullopt,
                        MaskSize::kGrid, {}};
    // From here the format carries the rule and grouping of the settings, so code that is handed
    // the format sees the same choice.
    setup.format.overlap_rule = settings->rule;
    setup.format.grouping = settings->grouping;
    // The order matters: prototypes_read looks at the geometry, and the first failure ends the
    // chain with its message intact.
    if (!geometry_read(words, *format, &setup, problem) || !prototypes_read(words, &setup, problem) ||
        !layout_read(words + record::kLayout, &setup, problem)) {
        return std::nullopt;
    }
    return setup;
}

}  // namespace lumeno
