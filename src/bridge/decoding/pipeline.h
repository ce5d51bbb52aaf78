// Decode, suppress, write: what every entry point does once it knows where
// the tensor is and where the detections go. No JNI here.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "lumeno/suppression.h"
#include "anchor_row.h"
#include "decoding.h"
#include "output_format.h"

namespace lumeno {

using ResultRow = std::array<float, kValuesPerResult>;

// The candidates of one call and, in result order, the positions of those kept.
struct Kept {
    const Candidates& candidates;
    std::vector<int> positions;
    Convention convention;

    std::size_t size() const { return positions.size(); }
    const bbox& record(std::size_t k) const { return candidates.records[static_cast<std::size_t>(positions[k])]; }
    // The anchor of the k-th kept candidate, under kExact.
    std::size_t anchor(std::size_t k) const {
        return static_cast<std::size_t>(candidates.anchors[static_cast<std::size_t>(positions[k])]);
    }
    // {left, top, right, bottom, score, class} of the k-th kept candidate: the
    // corners as decoded, or with the class shift taken off again, and the
    // class as a float.
    ResultRow row(std::size_t k) const;
};

// The candidates suppressed as the format says.
std::vector<int> keep(const std::vector<bbox>& candidates, const OutputFormat& format, float overlap_threshold);

// `decode(Candidates*)` appends the candidates and returns false when the
// tensor turns out malformed; then the result is `failed`. Otherwise it is
// what `write(const Kept&)` returns.
template <typename Result, typename Decode, typename Write>
Result postprocessed(Result failed, const OutputFormat& format, float overlap_threshold, const Decode& decode,
                     const Write& write) {
    Candidates candidates;
    if (!decode(&candidates)) {
        return failed;
    }
    const Kept kept{candidates, keep(candidates.records, format, overlap_threshold), format.convention};
    return write(kept);
}

}  // namespace lumeno
