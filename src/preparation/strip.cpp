/*
 * Does the arithmetic on the rows of a strip: YUV to RGB, resizing across, and resizing down to
 * bytes. Values pass through in fixed point: resizing across leaves samples scaled by 128, and
 * resize_down multiplies by weights out of 2048 and removes both scales. Where a function has
 * vector loops, they take whole groups of columns and a scalar loop finishes the rest, or does
 * everything on other targets. Both must round alike, or a column's result would depend on its
 * place in the strip.
 */
#include "strip.h"

#include "yuv_to_rgb.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace lumeno {

// 16-bit pairs multiplied and added into 32 bits.
void resize_pairs(const std::int16_t* first, const std::int16_t* second, const std::int16_t* first_weights,
                  const std::int16_t* second_weights, int count, std::int16_t* out) {
    int c = 0;
#if defined(__SSE2__)
    for (; c + 8 <= count; c += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + c));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + c));
        const __m128i wa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first_weights + c));
        const __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second_weights + c));
        // Interleaving puts each column's two samples beside each other, and its two weights
        // likewise, so one multiply-add yields the column's whole sum. The low half holds columns
        // c to c + 3, the high half the next four, and the pack keeps that order.
        const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), _mm_unpacklo_epi16(wa, wb));
        const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), _mm_unpackhi_epi16(wa, wb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                         _mm_packs_epi32(_mm_srai_epi32(low, 4), _mm_srai_epi32(high, 4)));
    }
#elif defined(__ARM_NEON)
    for (; c + 8 <= count; c += 8) {
        const int16x8_t a = vld1q_s16(first + c);
        const int16x8_t b = vld1q_s16(second + c);
        const int16x8_t wa = vld1q_s16(first_weights + c);
        const int16x8_t wb = vld1q_s16(second_weights + c);
        // The products are widened to 32 bits before they are added, and the narrowing shift
        // truncates as the scalar >> 4 does. A rounding shift here would change results.
        const int32x4_t low =
            vmlal_s16(vmull_s16(vget_low_s16(a), vget_low_s16(wa)), vget_low_s16(b), vget_low_s16(wb));
        const int32x4_t high =
            vmlal_s16(vmull_s16(vget_high_s16(a), vget_high_s16(wa)), vget_high_s16(b), vget_high_s16(wb));
        vst1q_s16(out + c, vcombine_s16(vshrn_n_s32(low, 4), vshrn_n_s32(high, 4)));
    }
#endif
    // Samples 10 and 13 with weights 1000 and 1048 sum to 23624, which becomes 1476; the remainder
    // is dropped.
    for (; c < count; ++c) {
        out[c] = static_cast<std::int16_t>((first[c] * first_weights[c] + second[c] * second_weights[c]) >> 4);
    }
}

void resize_down(const std::int16_t* upper, const std::int16_t* lower, const Tap& down, int count, std::uint8_t* out) {
    const auto upper_weight = static_cast<std::int16_t>(down.first_weight);
    const auto lower_weight = static_cast<std::int16_t>(down.second_weight);
    int c = 0;
#if defined(__SSE2__)
    const __m128i wa = _mm_set1_epi16(upper_weight);
    const __m128i wb = _mm_set1_epi16(lower_weight);
    const __m128i two = _mm_set1_epi16(2);
    // Sixteen columns a turn, as two registers of eight 16-bit results pack into sixteen bytes.
    for (; c + 16 <= count; c += 16) {
        __m128i bytes[2];
        for (int half = 0; half < 2; ++half) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + c + 8 * half));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + c + 8 * half));
            // The high half of a 16-bit product is the product shifted down by 16, already
            // truncated for each row before the two are added.
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epi16(a, wa), _mm_mulhi_epi16(b, wb)), two);
            bytes[half] = _mm_srai_epi16(sum, 2);
        }
        // The largest input, 32640 at weight 2048, gives 1020, and (1020 + 2) >> 2 is 255, so the
        // saturating pack does not alter a value in range.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(bytes[0], bytes[1]));
    }
#elif defined(__ARM_NEON)
    const int16x4_t wa = vdup_n_s16(upper_weight);
    const int16x4_t wb = vdup_n_s16(lower_weight);
    for (; c + 8 <= count; c += 8) {
        const int16x8_t a = vld1q_s16(upper + c);
        const int16x8_t b = vld1q_s16(lower + c);
        // Taking the top 16 bits of each widened product matches the truncation of the other two
        // paths.
        const int16x8_t high_a = vcombine_s16(vshrn_n_s32(vmull_s16(vget_low_s16(a), wa), 16),
                                              vshrn_n_s32(vmull_s16(vget_high_s16(a), wa), 16));
        const int16x8_t high_b = vcombine_s16(vshrn_n_s32(vmull_s16(vget_low_s16(b), wb), 16),
                                              vshrn_n_s32(vmull_s16(vget_high_s16(b), wb), 16));
        const int16x8_t sum = vaddq_s16(vaddq_s16(high_a, high_b), vdupq_n_s16(2));
        vst1_u8(out + c, vqmovun_s16(vshrq_n_s16(sum, 2)));
    }
#endif
    // Rows of 16000 and 12800 at weight 1024 each give 250 and 200, and (450 + 2) >> 2 is 113. The
    // two shifts cannot be merged: 96 and 32 at the same weights give 1 + 0 and end as 0, while
    // shifting their sum would give 2 and end as 1.
    for (; c < count; ++c) {
        const auto high_a = static_cast<std::int16_t>((upper_weight * upper[c]) >> 16);
        const auto high_b = static_cast<std::int16_t>((lower_weight * lower[c]) >> 16);
        out[c] = static_cast<std::uint8_t>((high_a + high_b + 2) >> 2);
    }
}

void yuv_to_rgb_row(const std::uint8_t (*yuv)[kStrip], int count, std::int16_t (*rgb)[kStrip]) {
    int c = 0;
#if defined(__SSE2__)
    // In 16-bit lanes: the luma term is the high half of a product, the
    // sums fit but blue's, which saturates far above 255 x 64.
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(yuv::kLumaBias);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i top = _mm_set1_epi16(255);
    for (; c + 8 <= count; c += 8) {
        const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yuv[0] + c)), zero);
        // Chroma is centred on 128, giving signed values from -128 to 127.
        const __m128i u = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yuv[1] + c)), zero), half);
        const __m128i v = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yuv[2] + c)), zero), half);
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535. That exceeds
        // the signed range, hence the unsigned high multiply that follows.
        const __m128i stretched = _mm_mullo_epi16(y, _mm_set1_epi16(0x0101));
        const __m128i luma =
            _mm_add_epi16(_mm_mulhi_epu16(stretched, _mm_set1_epi16(static_cast<short>(yuv::kLumaGain))), bias);
        const __m128i red = _mm_add_epi16(luma, _mm_mullo_epi16(v, _mm_set1_epi16(yuv::kRedFromV)));
        const __m128i green = _mm_sub_epi16(_mm_sub_epi16(luma, _mm_mullo_epi16(u, _mm_set1_epi16(yuv::kGreenFromU))),
                                            _mm_mullo_epi16(v, _mm_set1_epi16(yuv::kGreenFromV)));
        // A wrapped sum would turn negative and be clamped to 0, making the brightest blues black.
        // Saturated at 32767 it shifts to 511 and clamps to 255.
        const __m128i blue = _mm_adds_epi16(luma, _mm_mullo_epi16(u, _mm_set1_epi16(yuv::kBlueFromU)));
        const __m128i* sums[] = {&red, &green, &blue};
        for (int channel = 0; channel < kChannels; ++channel) {
            // The arithmetic shift keeps the sign, so -640 becomes -10 and clamps to 0, while
            // 20000 becomes 312 and clamps to 255.
            const __m128i value = _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(*sums[channel], 6), zero), top);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb[channel] + c), value);
        }
    }
#endif
    // Without SSE2 this loop converts the whole row. With it, only the columns past the last group
    // of eight come here.
    for (; c < count; ++c) {
        const Rgb converted = yuv_to_rgb(yuv[0][c], yuv[1][c], yuv[2][c]);
        rgb[0][c] = static_cast<std::int16_t>(converted.r);
        rgb[1][c] = static_cast<std::int16_t>(converted.g);
        rgb[2][c] = static_cast<std::int16_t>(converted.b);
    }
}

// The three channels share one set of weights. source_row is left alone, so the caller has to set
// it before the row can be found again.
void resize_samples(const SampledRow& samples, const StripWeights& weights, int count, ResizedRow* row) {
    for (int channel = 0; channel < kChannels; ++channel) {
        resize_pairs(samples.first[channel], samples.second[channel], weights.first, weights.second, count,
                     row->values[channel]);
    }
}

}  // namespace lumeno
