// Integer mixing of logits (format 2.0): a weight row per selecting context,
// a dot product with the rounding written out, and its training step. The
// SSE2 paths compute exactly what the plain loops compute.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tesmar::format2 {

// Inputs are logits -2047..2047 (1/256 units), weights int16 with 4096 = 1.0,
// n a multiple of 8 (unused inputs are 0). The mixed
// logit is (sum over pairs k of floor((x_2k w_2k + x_2k+1 w_2k+1) / 256)) >> 4,
// all shifts arithmetic.
inline int32_t mixDot(const int16_t* x, const int16_t* w, int n) {
#if defined(__SSE2__)
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < n; i += 8) {
        const __m128i products = _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i)));
        sum = _mm_add_epi32(sum, _mm_srai_epi32(products, 8));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum) >> 4;
#else
    int32_t sum = 0;
    for (int i = 0; i < n; i += 2) sum += (int32_t(x[i]) * w[i] + int32_t(x[i + 1]) * w[i + 1]) >> 8;
    return sum >> 4;
#endif
}

// After bit y was coded with the row's own probability p16 = squash(mixed
// logit): err = ((y << 16) - p16) * rate >> 8 (rate 1..128, so |err| < 32768),
// then every weight becomes w_i + ((x_i * err + 32768) >> 16), clamped to
// -32768..32767. (SSE2: the high half of the product plus bit 15 of its low
// half.)
inline void mixTrain(const int16_t* x, int16_t* w, int n, int y, int32_t p16, int32_t rate) {
    const int32_t err = (((y << 16) - p16) * rate) >> 8;
    // |x_i * err| <= 2047 * 16 < 32768 moves no weight: nothing to do.
    if (err >= -16 && err <= 16) return;
#if defined(__SSE2__)
    const __m128i e = _mm_set1_epi16(int16_t(err));
    for (int i = 0; i < n; i += 8) {
        __m128i* row = reinterpret_cast<__m128i*>(w + i);
        const __m128i xi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        const __m128i delta = _mm_add_epi16(_mm_mulhi_epi16(xi, e), _mm_srli_epi16(_mm_mullo_epi16(xi, e), 15));
        _mm_storeu_si128(row, _mm_adds_epi16(_mm_loadu_si128(row), delta));
    }
#else
    for (int i = 0; i < n; ++i) {
        int32_t v = w[i] + ((int32_t(x[i]) * err + 32768) >> 16);
        if (v < -32768) v = -32768;
        if (v > 32767) v = 32767;
        w[i] = int16_t(v);
    }
#endif
}

}  // namespace tesmar::format2
