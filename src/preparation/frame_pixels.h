// The frames the input is made from, as sources of resized rows: each
// samples an upright row at a strip's columns and resizes it across.
#pragma once

#include <cstdint>
#include <cstring>

#include "fitting.h"
#include "preparation.h"
#include "strip.h"
#include "yuv_to_rgb.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumeno {

// Holds only a pointer to the frame's bytes, so they must stay readable while rows are resized.
// fill_strip calls columns once for a strip, then resize_across for each source row it does not
// already hold, with the same count, which may not exceed kStrip.
struct RgbaPixels {
    RgbaFrame frame;
    FrameWalk walk;

    // One column offset table, in bytes.
    struct Columns {
        StripColumns pixel;
    };

    // One pixel along the upright row is a constant step in frame bytes, so an offset is the tap's
    // index times that step. With x_across 1 and y_across 0, index 10 gives 40; with 0 and 1 it
    // gives ten row strides. A negative step gives negative offsets, and each must fit 32 signed
    // bits.
    void columns(const Tap* taps, int count, Columns* columns) const {
        const std::ptrdiff_t across = 4 * walk.x_across + frame.row_stride * walk.y_across;
        for (int c = 0; c < count; ++c) {
            columns->pixel.first[c] = static_cast<std::int32_t>(taps[c].first * across);
            columns->pixel.second[c] = static_cast<std::int32_t>(taps[c].second * across);
        }
    }

    // Whole pixels first, one load each; then each channel resized straight from them.
    void resize_across(int v, const Columns& columns, const StripWeights& weights, int count,
                       ResizedRow* row) const {
        // Only this address depends on v, so one column table serves all rows of the strip.
        const std::uint8_t* origin =
            frame.pixels + walk.y(0, v) * frame.row_stride + 4 * static_cast<std::ptrdiff_t>(walk.x(0, v));
        std::uint32_t first[kStrip];
        std::uint32_t second[kStrip];
        // memcpy allows a word to be read at any byte address. It takes four bytes, so a sampled
        // pixel's fourth byte must be readable although no channel uses it.
        for (int c = 0; c < count; ++c) {
            std::memcpy(&first[c], origin + columns.pixel.first[c], sizeof first[c]);
            std::memcpy(&second[c], origin + columns.pixel.second[c], sizeof second[c]);
        }
        int done = 0;
#if defined(__SSE2__)
        // The two samples' bytes of a channel side by side in each 32-bit
        // lane, multiplied by their weights and added in one instruction.
        const __m128i byte = _mm_set1_epi32(0xff);
        // Eight columns a turn, because two halves of four 32-bit sums pack into one register of
        // eight 16-bit values.
        for (; done + 8 <= count; done += 8) {
            for (int channel = 0; channel < kChannels; ++channel) {
                const int shift = 8 * byte_of_channel(channel);
                __m128i sums[2];
                for (int half = 0; half < 2; ++half) {
                    const int c = done + 4 * half;
                    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + c));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + c));
                    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights.pairs + c));
                    const __m128i count_bits = _mm_cvtsi32_si128(shift);
                    const __m128i low = _mm_and_si128(_mm_srl_epi32(a, count_bits), byte);
                    const __m128i high = _mm_slli_epi32(_mm_and_si128(_mm_srl_epi32(b, count_bits), byte), 16);
                    // Samples 100 and 200 with weights 1536 and 512 give 153600 + 102400 = 256000,
                    // and 16000 after the shift: 125 in units of 1/128. The largest result, 32640,
                    // fits 16 bits, so the pack below never saturates.
                    sums[half] = _mm_srai_epi32(_mm_madd_epi16(_mm_or_si128(low, high), w), 4);
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row->values[channel] + done),
                                 _mm_packs_epi32(sums[0], sums[1]));
            }
        }
        // A strip of 128 columns ends here. With 45, done is 40 and the last five take the scalar
        // path below.
        if (done == count) {
            row->source_row = v;
            return;
        }
#endif
        SampledRow samples;
        for (int channel = 0; channel < kChannels; ++channel) {
            const int shift = 8 * byte_of_channel(channel);
            for (int c = done; c < count; ++c) {
                samples.first[channel][c] = static_cast<std::int16_t>((first[c] >> shift) & 0xff);
                samples.second[channel][c] = static_cast<std::int16_t>((second[c] >> shift) & 0xff);
            }
        }
        for (int channel = 0; channel < kChannels; ++channel) {
            // Inputs and output all start at done, so the columns stored above stay untouched and
            // the unfilled front of samples is never read.
            resize_pairs(samples.first[channel] + done, samples.second[channel] + done, weights.first + done,
                         weights.second + done, count - done, row->values[channel] + done);
        }
        row->source_row = v;
    }

    // The bit position of R, G and B in a pixel loaded as one native word.
    static int byte_of_channel(int channel) {
        // On a little-endian machine the bytes are 0, 1, 2, 3, so channel 2 is found at position 2
        // and shifted by 16. On a big-endian one they are 3, 2, 1, 0, so channel 0 is at position
        // 3 and shifted by 24. Callers multiply the position by 8.
        const std::uint32_t probe = 0x03020100u;
        std::uint8_t bytes[4];
        std::memcpy(bytes, &probe, sizeof bytes);
        for (int position = 0; position < 4; ++position) {
            if (bytes[position] == channel) {
                return position;
            }
        }
        return channel;
    }
};

// Luma and chroma need separate offsets because chroma has half the resolution both ways. Each of
// a column's two source pixels is converted to RGB first and the resizing is done on RGB, so
// chroma is not interpolated by itself.
struct YuvPixels {
    YuvFrame frame;
    FrameWalk walk;

    struct Columns {
        StripColumns luma;
        StripColumns chroma;
    };

    // A frame coordinate walked along the upright row, and the other fixed
    // for it: which is which depends on the rotation.
    bool across_is_x() const { return walk.x_across != 0; }

    std::ptrdiff_t luma_offset(int x, int y) const { return y * frame.y_row_stride + x; }
    // Columns 6 and 7 share chroma sample 3, at byte 6 when the pixel stride is 2. The result is a
    // part from x plus a part from y, which lets columns and gather each compute one with the
    // other coordinate at 0.
    std::ptrdiff_t chroma_offset(int x, int y) const {
        return (y >> 1) * frame.uv_row_stride + (x >> 1) * frame.uv_pixel_stride;
    }

    void columns(const Tap* taps, int count, Columns* columns) const {
        const int along = across_is_x() ? walk.x_across : walk.y_across;
        const int start = across_is_x() ? walk.x0 : walk.y0;
        for (int c = 0; c < count; ++c) {
            // The start is added before chroma_offset halves the coordinate, since halving an
            // index on its own rounds differently. From 7 going backwards, index 1 is coordinate 6
            // and chroma 3; 3 + (-1 >> 1) would give 2.
            const int first = start + taps[c].first * along;
            const int second = start + taps[c].second * along;
            const bool x = across_is_x();
            columns->luma.first[c] = static_cast<std::int32_t>(x ? luma_offset(first, 0) : luma_offset(0, first));
            columns->luma.second[c] = static_cast<std::int32_t>(x ? luma_offset(second, 0) : luma_offset(0, second));
            columns->chroma.first[c] =
                static_cast<std::int32_t>(x ? chroma_offset(first, 0) : chroma_offset(0, first));
            columns->chroma.second[c] =
                static_cast<std::int32_t>(x ? chroma_offset(second, 0) : chroma_offset(0, second));
        }
    }

    void resize_across(int v, const Columns& columns, const StripWeights& weights, int count,
                       ResizedRow* row) const {
        SampledRow samples;
        gather(v, columns, count, &samples);
        resize_samples(samples, weights, count, row);
        row->source_row = v;
    }

    void gather(int v, const Columns& columns, int count, SampledRow* row) const {
        // The fixed coordinate of upright row v.
        const int fixed = across_is_x() ? walk.y(0, v) : walk.x(0, v);
        const std::ptrdiff_t luma_row = across_is_x() ? luma_offset(0, fixed) : luma_offset(fixed, 0);
        const std::ptrdiff_t chroma_row = across_is_x() ? chroma_offset(0, fixed) : chroma_offset(fixed, 0);
        // The row's part is added to the plane pointers once, and the column tables supply the
        // rest. One chroma offset serves both planes because they share their strides.
        const std::uint8_t* y = frame.y + luma_row;
        const std::uint8_t* u = frame.u + chroma_row;
        const std::uint8_t* v_plane = frame.v + chroma_row;
        std::uint8_t first[kChannels][kStrip];
        std::uint8_t second[kChannels][kStrip];
        for (int c = 0; c < count; ++c) {
            const std::int32_t first_chroma = columns.chroma.first[c];
            const std::int32_t second_chroma = columns.chroma.second[c];
            first[0][c] = y[columns.luma.first[c]];
            second[0][c] = y[columns.luma.second[c]];
            first[1][c] = u[first_chroma];
            second[1][c] = u[second_chroma];
            first[2][c] = v_plane[first_chroma];
            second[2][c] = v_plane[second_chroma];
        }
        // Only the first count entries were gathered, and the conversion gets the same count. It
        // widens the bytes to the 16-bit samples resize_pairs takes.
        yuv_to_rgb_row(first, count, row->first);
        yuv_to_rgb_row(second, count, row->second);
    }
};

}  // namespace lumeno
