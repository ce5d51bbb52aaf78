// Decode, suppress, write: what every entry point of an OutputFormat does
// once it knows where the tensor is and where the detections go. The entry
// points older than OutputFormat take the same steps their own way
// (class_shift_adapter.h). No JNI here.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "anchor_row.h"
#include "decoding.h"
#include "lumeno/suppression.h"
#include "output_format.h"
#include "suppression_settings.h"

namespace lumeno {

using ResultRow = std::array<float, kValuesPerResult>;

// The kept records of one call, in result order.
struct Kept {
    const std::vector<bbox>& records;
    std::vector<int> positions;

    std::size_t size() const { return positions.size(); }
    const bbox& record(std::size_t k) const { return records[static_cast<std::size_t>(positions[k])]; }
    // {left, top, right, bottom, score, class} of the k-th kept record, the
    // class as a float.
    ResultRow row(std::size_t k) const;
};

// Kept candidates, with the anchor each was decoded from, for its keypoints
// and mask.
struct KeptCandidates : Kept {
    const std::vector<int>& anchors;

    std::size_t anchor(std::size_t k) const {
        return static_cast<std::size_t>(anchors[static_cast<std::size_t>(positions[k])]);
    }
};

// How the settings choose candidates from the anchors.
Selection selection_of(const SuppressionSettings& settings);

// The kept positions, in result order: suppressed as the settings say (with
// a class offset and by class, one pass over all classes on corners moved by
// class x offset, which the records keep as decoded), or all of them when
// the settings ask for no suppression; at most max_detections when above 0,
// suppression stopping once they are kept.
std::vector<int> keep(const std::vector<bbox>& candidates, const OutputFormat& format,
                      const SuppressionSettings& settings);

// The candidates suppressed as the format says, at most `cap` kept; an
// end-to-end head's not at all.
std::vector<int> keep(const std::vector<bbox>& candidates, const OutputFormat& format, float overlap_threshold,
                      std::size_t cap = kKeepAll);

// The candidates and their kept positions, suppressed as the settings say.
inline KeptCandidates kept_candidates(const Candidates& candidates, const OutputFormat& format,
                                      const SuppressionSettings& settings) {
    return {{candidates.records, keep(candidates.records, format, settings)}, candidates.anchors};
}

// The same, as the format says.
inline KeptCandidates kept_candidates(const Candidates& candidates, const OutputFormat& format,
                                      float overlap_threshold, std::size_t cap = kKeepAll) {
    return {{candidates.records, keep(candidates.records, format, overlap_threshold, cap)}, candidates.anchors};
}

// `decode(Candidates*)` appends the candidates and returns false when the
// tensor turns out malformed; then the result is `failed`. Otherwise it is
// what `write(const KeptCandidates&)` returns.
template <typename Result, typename Decode, typename Write>
Result postprocessed(Result failed, const OutputFormat& format, float overlap_threshold, const Decode& decode,
                     const Write& write) {
    Candidates candidates;
    if (!decode(&candidates)) {
        return failed;
    }
    return write(kept_candidates(candidates, format, overlap_threshold));
}

}  // namespace lumeno
