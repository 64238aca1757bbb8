// Sums of products that the fixed-point description accumulates with chains
// of saturating multiply-accumulates (each term 2 * a * b). When no partial
// sum of such a chain can leave the 32-bit range, saturation never acts, and
// the chain equals the plain sum, whatever the order of the additions; these
// helpers compute that sum without the per-term saturation tests. Callers
// establish the bound before using them.
//
// What GCC 12 at -O3 makes of them, checked with objdump: Dot() became a
// packed loop with a long tail, so it is written with SSE2 intrinsics
// (pmaddwd, eight and then four at a time),
// as LargestMagnitude() is (pmaxsw, pminsw) and SumSquares() (pmaddwd pairs
// widened to 64-bit lanes), which GCC left scalar. FixedDot() is fully unrolled,
// never vectorised on its own: over a loop of samples GCC vectorises it
// across samples, but with every product widened first, so the formant
// post-filter's zeros use SlidingDots() (pmaddwd on pairs of taps, SSE2
// intrinsics); inside a recursion it would stay a scalar chain of imul with
// the coefficients spilled to the stack, so the recursions (the LPC
// synthesis, the formant post-filter's poles) use OlderTaps, written with
// SSE2 intrinsics. Without SSE2 every helper is its plain loop.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane::g7231::exact {

// |v| as a 32-bit value (32768 for -32768), for the bounds that decide
// whether a chain can saturate.
inline std::int32_t Magnitude(std::int16_t v) { return v < 0 ? -std::int32_t{v} : std::int32_t{v}; }

// max |v[i]| as a 32-bit value, from the largest and the smallest value
// (which pack into vector lanes); 0 for no values.
inline std::int32_t LargestMagnitude(const std::int16_t* v, int n) {
    std::int16_t high = 0;
    std::int16_t low = 0;
    int i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        __m128i highs = _mm_setzero_si128();
        __m128i lows = _mm_setzero_si128();
        for (; i + 8 <= n; i += 8) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
            highs = _mm_max_epi16(highs, x);
            lows = _mm_min_epi16(lows, x);
        }
        alignas(16) std::int16_t lanes[2][8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), highs);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), lows);
        for (int k = 0; k < 8; ++k) {
            high = lanes[0][k] > high ? lanes[0][k] : high;
            low = lanes[1][k] < low ? lanes[1][k] : low;
        }
    }
#endif
    for (; i < n; ++i) {
        high = v[i] > high ? v[i] : high;
        low = v[i] < low ? v[i] : low;
    }
    return std::int32_t{high} > -std::int32_t{low} ? std::int32_t{high} : -std::int32_t{low};
}

// Sum of a[i] * b[i] over N terms (not doubled). Requires the sum of
// |a[i] * b[i]| over any subset of the terms to stay below 2^30, so that
// doubling it fits too.
template <int N>
inline std::int32_t Dot(const std::int16_t* a, const std::int16_t* b) {
    std::int32_t sum = 0;
#if defined(__SSE2__)
    constexpr int kWide = N / 8 * 8;                           // eight at a time
    constexpr int kPacked = N % 8 >= 4 ? kWide + 4 : kWide;    // then four
    __m128i sums = _mm_setzero_si128();
    for (int i = 0; i < kWide; i += 8) {
        sums = _mm_add_epi32(sums, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
    }
    if constexpr (kPacked > kWide) {
        sums = _mm_add_epi32(sums, _mm_madd_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + kWide)),
                                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + kWide))));
    }
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    sum = _mm_cvtsi128_si32(sums);
    for (int i = kPacked; i < N; ++i) sum += std::int32_t{a[i]} * b[i];
#else
    for (int i = 0; i < N; ++i) sum += std::int32_t{a[i]} * b[i];
#endif
    return sum;
}

// Dot() as the plain loop, for short filters (see above for what the
// compiler makes of it). Shorter filters are padded with zero coefficients.
template <int N>
inline std::int32_t FixedDot(const std::int16_t* a, const std::int16_t* b) {
    std::int32_t sum = 0;
    for (int i = 0; i < N; ++i) sum += std::int32_t{a[i]} * b[i];
    return sum;
}

// out[i] = Dot<kTaps>(taps, x + i) for i < n (an FIR filter over x; kTaps
// even), each sum within the bound of Dot(). With SSE2, eight outputs at a
// time: the 32-bit lanes of unpack(x + i + 2m, x + i + 2m + 1) hold the
// pairs (x[i+r+2m], x[i+r+2m+1]), which pmaddwd meets with the pair of taps
// (taps[2m], taps[2m+1]).
template <int kTaps>
inline void SlidingDots(const std::int16_t* taps, const std::int16_t* x, std::int32_t* out, int n) {
    static_assert(kTaps % 2 == 0);
    int i = 0;
#if defined(__SSE2__)
    __m128i pairs[kTaps / 2];
    for (int m = 0; m < kTaps / 2; ++m) {
        const auto low = static_cast<std::uint16_t>(taps[2 * m]);
        const auto high = static_cast<std::uint16_t>(taps[2 * m + 1]);
        pairs[m] = _mm_set1_epi32(static_cast<int>(low | (std::uint32_t{high} << 16)));
    }
    for (; i + 8 <= n; i += 8) {
        __m128i low = _mm_setzero_si128();
        __m128i high = _mm_setzero_si128();
        for (int m = 0; m < kTaps / 2; ++m) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + 2 * m));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + 2 * m + 1));
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pairs[m]));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pairs[m]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), high);
    }
#endif
    for (; i < n; ++i) out[i] = FixedDot<kTaps>(taps, x + i);
}

// The older part of a 10-tap recursion y[n] = f(x[n], sum of c[j] * y[n-1-j]):
// the eight samples y[n-3] .. y[n-10] and their taps c[2] .. c[9], held in
// registers. The recursion keeps y[n-1] and y[n-2] apart; Dot() of sample n
// then depends only on samples made two steps before, so it never waits on
// the sample just computed, and the history is never stored to memory and
// read back (a 16-bit store read by a 128-bit load cannot be forwarded).
// Under the bound of Dot() the packed sum equals the plain one exactly.
class OlderTaps {
public:
    // taps[k] multiplies y[n-3-k]; memory[k] is y[n-3-k] for the first sample.
    OlderTaps(const std::int16_t* taps, const std::int16_t* memory) {
#if defined(__SSE2__)
        taps_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps));
        history_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(memory));
#else
        for (int k = 0; k < kCount; ++k) {
            taps_[k] = taps[k];
            history_[k] = memory[k];
        }
#endif
    }

    // Sum of taps[k] * y[n-3-k] (not doubled).
    std::int32_t Dot() const {
#if defined(__SSE2__)
        __m128i sum = _mm_madd_epi16(taps_, history_);
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_cvtsi128_si32(sum);
#else
        return FixedDot<kCount>(taps_, history_);
#endif
    }

    // Moves to the next sample: `y` (the current y[n-2]) becomes its y[n-3].
    void Push(std::int16_t y) {
#if defined(__SSE2__)
        history_ = _mm_insert_epi16(_mm_slli_si128(history_, 2), y, 0);
#else
        for (int k = kCount - 1; k > 0; --k) history_[k] = history_[k - 1];
        history_[0] = y;
#endif
    }

private:
    static constexpr int kCount = 8;
#if defined(__SSE2__)
    __m128i taps_;
    __m128i history_;
#else
    std::int16_t taps_[kCount];
    std::int16_t history_[kCount];
#endif
};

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

// RoundSaturated(v * 2^(16 - kShift)): the value v / 2^kShift rounded and
// saturated to 16 bits, with fewer steps on a recursion's path (the
// saturation to 32 bits in between never changes the 16-bit result).
template <int kShift>
inline std::int16_t RoundShifted(std::int64_t v) {
    const std::int64_t r = (v + (std::int64_t{1} << (kShift - 1))) >> kShift;
    return static_cast<std::int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}

// The largest max |y| of a recursion's memory and outputs under which
// `headroom` (what the rest of each accumulator leaves of the 32-bit range)
// holds twice the sum of |coefficient| * |y| over its taps, whose
// magnitudes sum to `coefficientSum`: negative when even 0 does not fit,
// 32768 (every 16-bit value) when nothing limits it.
inline std::int32_t OutputLimit(std::int64_t headroom, std::int64_t coefficientSum) {
    if (headroom < 0) return -1;
    if (coefficientSum == 0) return 32768;
    const std::int64_t limit = headroom / (2 * coefficientSum);
    return static_cast<std::int32_t>(limit < 32768 ? limit : 32768);
}

// v[i] shifted left by `shift` bits (kept to 16 bits), or right by -shift
// (arithmetic), eight at a time (psllw, psraw).
inline void Shift(std::int16_t* v, int n, int shift) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i count = _mm_cvtsi32_si128(shift >= 0 ? shift : -shift);
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i),
                         shift >= 0 ? _mm_sll_epi16(x, count) : _mm_sra_epi16(x, count));
    }
#endif
    for (; i < n; ++i) v[i] = static_cast<std::int16_t>(shift >= 0 ? v[i] << shift : v[i] >> -shift);
}

// out[i] = a[i] + b[i] saturated to 16 bits (Add), eight at a time (paddsw).
inline void AddSaturated(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, int n) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_adds_epi16(x, y));
    }
    if (i + 4 <= n) {
        const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_adds_epi16(x, y));
        i += 4;
    }
#endif
    for (; i < n; ++i) {
        const std::int32_t sum = std::int32_t{a[i]} + b[i];
        out[i] = static_cast<std::int16_t>(sum > 32767 ? 32767 : (sum < -32768 ? -32768 : sum));
    }
}

// The fixed-point square root: it tries the bits 0x4000 down to 2 in turn,
// keeping each whose square (2 r^2, never saturated for r < 2^15) stays
// within v, so it gives the largest even r <= 32766 with 2 r^2 <= v. That
// is r = 2m, m the integer square root of floor(v / 8) (at most 16383): the
// double's root, correctly rounded, checked and put right in integers.
inline std::int16_t SquareRoot(std::int32_t v) {
    if (v < 8) return 0;
    const std::int64_t n = v >> 3;
    auto m = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
    while (m * m > n) --m;
    while ((m + 1) * (m + 1) <= n) ++m;
    return static_cast<std::int16_t>(2 * (m < 16383 ? m : 16383));
}

// Sum of v[i]^2, exact for any input.
inline std::int64_t SumSquares(const std::int16_t* v, int n) {
    std::int64_t sum = 0;
    int i = 0;
#if defined(__SSE2__)
    // pmaddwd pairs: each pair of squares is at most 2^31, exact as an
    // unsigned 32-bit lane, widened to 64 bits before it is added.
    __m128i wide = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        const __m128i pairs = _mm_madd_epi16(x, x);
        wide = _mm_add_epi64(wide, _mm_unpacklo_epi32(pairs, zero));
        wide = _mm_add_epi64(wide, _mm_unpackhi_epi32(pairs, zero));
    }
    alignas(16) std::int64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), wide);
    sum = lanes[0] + lanes[1];
#endif
    for (; i < n; ++i) sum += std::int32_t{v[i]} * v[i];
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
