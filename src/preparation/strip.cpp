#include "strip.h"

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
        const int32x4_t low =
            vmlal_s16(vmull_s16(vget_low_s16(a), vget_low_s16(wa)), vget_low_s16(b), vget_low_s16(wb));
        const int32x4_t high =
            vmlal_s16(vmull_s16(vget_high_s16(a), vget_high_s16(wa)), vget_high_s16(b), vget_high_s16(wb));
        vst1q_s16(out + c, vcombine_s16(vshrn_n_s32(low, 4), vshrn_n_s32(high, 4)));
    }
#endif
    for (; c < count; ++c) {
        out[c] = static_cast<std::int16_t>((first[c] * first_weights[c] + second[c] * second_weights[c]) >> 4);
    }
}

void resize_samples(const SampledRow& samples, const StripWeights& weights, int count, ResizedRow* row) {
    for (int channel = 0; channel < kChannels; ++channel) {
        resize_pairs(samples.first[channel], samples.second[channel], weights.first, weights.second, count,
                     row->values[channel]);
    }
}

}  // namespace lumeno
