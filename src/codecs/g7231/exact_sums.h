// Sums of products that the fixed-point description accumulates with chains
// of saturating multiply-accumulates (each term 2 * a * b). When no partial
// sum of such a chain can leave the 32-bit range, saturation never acts, and
// the chain equals the plain sum, whatever the order of the additions; these
// helpers compute that sum without the per-term saturation tests. Callers
// establish the bound before using them.
//
// What GCC 12 at -O3 (SSE2 baseline) makes of them, checked with objdump and
// -fopt-info-vec: Dot() and SumSquares() become packed loops (pmaddwd in the
// pitch post-filter search and the voicing analysis). FixedDot() is fully
// unrolled, never vectorised on its own: where the caller's loop over samples
// is independent (the formant post-filter's zeros, the adaptive codebook) GCC
// vectorises that outer loop across samples; inside a recursion it stays a
// scalar chain of 16 imul with the coefficients spilled to the stack, so the
// recursions (the LPC synthesis, the formant post-filter's poles) use
// PackedDot(), written with SSE2 intrinsics.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane::g7231::exact {

// |v| as a 32-bit value (32768 for -32768), for the bounds that decide
// whether a chain can saturate.
inline std::int32_t Magnitude(std::int16_t v) { return v < 0 ? -std::int32_t{v} : std::int32_t{v}; }

// Sum of a[i] * b[i] (not doubled). Requires the sum of |a[i] * b[i]| over any
// subset of the terms to stay below 2^30, so that doubling it fits too.
inline std::int32_t Dot(const std::int16_t* a, const std::int16_t* b, int n) {
    std::int32_t sum = 0;
    for (int i = 0; i < n; ++i) sum += std::int32_t{a[i]} * b[i];
    return sum;
}

// Dot() over a fixed length (see above for what the compiler makes of it).
// Shorter filters are padded with zero coefficients.
template <int N>
inline std::int32_t FixedDot(const std::int16_t* a, const std::int16_t* b) {
    std::int32_t sum = 0;
    for (int i = 0; i < N; ++i) sum += std::int32_t{a[i]} * b[i];
    return sum;
}

// FixedDot() for the recursions, where the compiler leaves it scalar: packed
// multiply-adds (pmaddwd) over 8 lanes, then the four 32-bit partial sums
// added. Under the bound of Dot() no pair sum of pmaddwd can wrap (that needs
// four factors of -32768), so the result is FixedDot()'s exactly. Without
// SSE2 it is FixedDot().
template <int N>
inline std::int32_t PackedDot(const std::int16_t* a, const std::int16_t* b) {
    static_assert(N % 8 == 0, "whole 8-lane blocks");
#if defined(__SSE2__)
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < N; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(x, y));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sum);
#else
    return FixedDot<N>(a, b);
#endif
}

// Rounding of a value first saturated to 32 bits: the saturating 32-bit
// left shifts and rounding of the fixed-point description, applied to an
// exact (wider) intermediate.
inline std::int16_t RoundSaturated(std::int64_t v) {
    constexpr std::int64_t kMax = 2147483647;
    constexpr std::int64_t kMin = -kMax - 1;
    v = v > kMax ? kMax : (v < kMin ? kMin : v);
    v += 32768;
    if (v > kMax) v = kMax;
    return static_cast<std::int16_t>(v >> 16);
}

// Sum of v[i]^2, exact for any input.
inline std::int64_t SumSquares(const std::int16_t* v, int n) {
    std::int64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += std::int32_t{v[i]} * v[i];
    return sum;
}

// The saturating chain of 2 * v[i]^2 from 0: all terms are non-negative, so
// the chain is the exact sum clamped to 2^31 - 1 (a term -32768^2 alone
// already reaches the clamp, as its saturated product does).
inline std::int32_t SaturatedEnergy(std::int64_t sumSquares) {
    return sumSquares >= (std::int64_t{1} << 30) ? std::int32_t{2147483647} : static_cast<std::int32_t>(2 * sumSquares);
}

// Cauchy-Schwarz: when both energies (sums of squares) are below 2^30, every
// partial sum of a[i] * b[i] is below 2^30 in magnitude, and Dot() is exact.
inline bool DotIsExact(std::int64_t sumSquaresA, std::int64_t sumSquaresB) {
    constexpr std::int64_t kLimit = std::int64_t{1} << 30;
    return sumSquaresA < kLimit && sumSquaresB < kLimit;
}

} // namespace corvane::g7231::exact
