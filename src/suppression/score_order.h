// The score order as packed entries, for argsort_byscore and suppression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lumeno/suppression.h"

namespace lumeno {

// Larger score, larger key; +0 and -0 the same key. Every number's key is
// above 0, which is NaN's.
std::uint32_t score_key(float score);

// The records' positions in the order of argsort_byscore, lowest score
// first, with the memory the sort takes: entries that pack a key ordering
// like the score above the record's position.
class ScoreOrder {
public:
    explicit ScoreOrder(const std::vector<bbox>& records);

    // The position of the k-th record counted from the lowest score.
    std::size_t position(std::size_t k) const { return static_cast<std::size_t>(ascending_[k] & 0xFFFFFFFFu); }
    // The position of the k-th record counted from the highest score.
    std::size_t position_from_top(std::size_t k) const { return position(count_ - 1 - k); }

private:
    std::size_t count_;
    // The entries and as many spare ones for the sort; both are written before they are read.
    std::unique_ptr<std::uint64_t[]> buffers_;
    const std::uint64_t* ascending_;
};

}  // namespace lumeno
