// Conversion of the decoder's output to 16-bit samples.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane::g729a {

// Rounds half away from zero and saturates to the 16-bit range. Written
// without branches: output signs are random, and the clamps compile to
// min/max.
constexpr std::int16_t ToPcm16(double x) {
    double y = x + (x >= 0.0 ? 0.5 : -0.5);
    y = std::min(y, 32767.0);
    y = std::max(y, -32768.0);
    return static_cast<std::int16_t>(y);
}

// ToPcm16 over a block of an even number of samples, two samples to a
// vector: each lane makes ToPcm16's comparison, addition, clamps and
// truncation (minpd(a, b) is a < b ? a : b, std::min(y, c) is c < y ? c : y).
inline void ToPcm16(std::span<const double> x, std::span<std::int16_t> pcm) {
    assert(x.size() == pcm.size() && x.size() % 2 == 0);
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d minusHalf = _mm_set1_pd(-0.5);
    const __m128d high = _mm_set1_pd(32767.0);
    const __m128d low = _mm_set1_pd(-32768.0);
    const std::size_t whole4 = x.size() / 4 * 4;
    for (std::size_t n = 0; n < whole4; n += 4) {
        __m128d pair[2] = {_mm_loadu_pd(x.data() + n), _mm_loadu_pd(x.data() + n + 2)};
        __m128i whole[2];
        for (int i = 0; i < 2; ++i) {
            const __m128d positive = _mm_cmpge_pd(pair[i], zero);
            const __m128d rounding = _mm_or_pd(_mm_and_pd(positive, half), _mm_andnot_pd(positive, minusHalf));
            __m128d y = _mm_add_pd(pair[i], rounding);
            y = _mm_min_pd(high, y);
            y = _mm_max_pd(low, y);
            whole[i] = _mm_cvttpd_epi32(y); // two 32-bit results, upper half zero
        }
        // Lanes 0, 1 of each into one vector of four, then to 16 bits; every
        // value is already in range, so the saturating pack keeps it.
        const __m128i four = _mm_unpacklo_epi64(whole[0], whole[1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pcm.data() + n), _mm_packs_epi32(four, four));
    }
    for (std::size_t n = whole4; n < x.size(); ++n) pcm[n] = ToPcm16(x[n]);
#else
    for (std::size_t n = 0; n < x.size(); ++n) pcm[n] = ToPcm16(x[n]);
#endif
}

} // namespace corvane::g729a
