// The input is made in vertical strips of columns: the rows of one strip,
// sampled from the frame, resized across and held for the next output row.
#pragma once

#include <cstdint>

#include "input_tensor.h"
#include "resize_taps.h"

namespace lumeno {

// Few enough columns that every row buffer lives on the stack whatever the
// input's width.
constexpr int kStrip = 128;

// The two source samples of each column of a strip, one array a channel.
struct SampledRow {
    std::int16_t first[kChannels][kStrip];
    std::int16_t second[kChannels][kStrip];
};

// A source row resized across: each sum of the two products shifted down by
// 4, which keeps it within 16 bits (at most 2048 x 255 / 16).
struct ResizedRow {
    int source_row;  // upright row it holds, -1 for none
    std::int16_t values[kChannels][kStrip];
};

// Where the two samples of each column of a strip lie in the frame: a part
// that changes along the upright row, and a part fixed for the row, added.
struct StripColumns {
    std::int32_t first[kStrip];
    std::int32_t second[kStrip];
};

// The weights across of a strip's columns, as 16-bit lanes.
struct StripWeights {
    std::int16_t first[kStrip];
    std::int16_t second[kStrip];
    std::uint32_t pairs[kStrip];  // first in the low half, second in the high

    void take(const Tap* taps, int count) {
        for (int c = 0; c < count; ++c) {
            first[c] = static_cast<std::int16_t>(taps[c].first_weight);
            second[c] = static_cast<std::int16_t>(taps[c].second_weight);
            pairs[c] = static_cast<std::uint32_t>(taps[c].first_weight) |
                       static_cast<std::uint32_t>(taps[c].second_weight) << 16;
        }
    }
};

// out = (first x first weight + second x second weight) >> 4 for each
// column, eight at a time where the target has the instructions.
void resize_pairs(const std::int16_t* first, const std::int16_t* second, const std::int16_t* first_weights,
                  const std::int16_t* second_weights, int count, std::int16_t* out);

void resize_samples(const SampledRow& samples, const StripWeights& weights, int count, ResizedRow* row);

// RGB of the samples whose Y, U and V are given, as yuv_to_rgb computes it.
void yuv_to_rgb_row(const std::uint8_t (*yuv)[kStrip], int count, std::int16_t (*rgb)[kStrip]);

// The bytes of one output row from the two resized rows it lies between:
// each product shifted down by 16 on its own, as OpenCV's vectorised rows
// do, then the last 2 bits rounded.
void resize_down(const std::int16_t* upper, const std::int16_t* lower, const Tap& down, int count, std::uint8_t* out);

}  // namespace lumeno
