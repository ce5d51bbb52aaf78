// Stable LSD radix sort of 64-bit entries that carry their key in a range of
// bits, for the score order and the cell order of suppression.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumeno {

// Sorts `count` entries by bits [low_bit, high_bit), eight at a time or, for
// many entries, up to eleven, keeping entries with equal keys in their order.
// `spare` holds `count` entries too. Returns the buffer that holds the
// result: `entries` or `spare`. The digit counters, up to 32 KB, come from
// the heap, so that the sort runs on small thread stacks.
std::uint64_t* sort_by_bits(std::uint64_t* entries, std::uint64_t* spare, std::size_t count,
                            unsigned low_bit, unsigned high_bit);

}  // namespace lumeno
