// LSP decoder with its stability correction, LSP interpolation and the LSP
// to LPC conversion (ITU-T G.723.1 clauses 3.2 and 3.3).
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoder_state.h"
#include "tables.h"

namespace corvane::g7231 {

namespace {

constexpr std::int16_t kPredictor = 12288;       // good frame
constexpr std::int16_t kErasedPredictor = 23552; // erased frame
constexpr std::int16_t kMinDistance = 0x100;
constexpr std::int16_t kErasedMinDistance = 0x200;
constexpr std::int16_t kLowestLsp = 0x180;
constexpr std::int16_t kHighestLsp = 0x7e00;
constexpr int kStabilityPasses = 10;

} // namespace

void DecoderState::DecodeLsp(Lsp& lsp, Lsp& previous, std::int32_t index, bool erased) {
    if (erased) index = 0;
    const std::int16_t predictor = erased ? kErasedPredictor : kPredictor;
    const std::int16_t minDistance = erased ? kErasedMinDistance : kMinDistance;

    const auto& row2 = tables::kLspBand2[static_cast<std::size_t>(index & 0xff)];
    const auto& row1 = tables::kLspBand1[static_cast<std::size_t>((index >> 8) & 0xff)];
    const auto& row0 = tables::kLspBand0[static_cast<std::size_t>((index >> 16) & 0xff)];
    std::copy(row0.begin(), row0.end(), lsp.begin());
    std::copy(row1.begin(), row1.end(), lsp.begin() + 3);
    std::copy(row2.begin(), row2.end(), lsp.begin() + 6);

    // First-order prediction from the previous vector less its mean. The
    // previous vector is taken apart and put back with saturating operators,
    // exactly as it is used.
    for (int j = 0; j < kLpcOrder; ++j) previous[j] = Sub(previous[j], tables::kLspDc[j]);
    for (int j = 0; j < kLpcOrder; ++j) lsp[j] = Add(lsp[j], MultR(previous[j], predictor));
    for (int j = 0; j < kLpcOrder; ++j) {
        previous[j] = Add(previous[j], tables::kLspDc[j]);
        lsp[j] = Add(lsp[j], tables::kLspDc[j]);
    }

    bool unstable = false;
    for (int pass = 0; pass < kStabilityPasses; ++pass) {
        if (lsp[0] < kLowestLsp) lsp[0] = kLowestLsp;
        if (lsp[kLpcOrder - 1] > kHighestLsp) lsp[kLpcOrder - 1] = kHighestLsp;
        for (int j = 1; j < kLpcOrder; ++j) {
            std::int16_t gap = Sub(Add(minDistance, lsp[j - 1]), lsp[j]);
            if (gap > 0) {
                gap = Shr(gap, 1);
                lsp[j - 1] = Sub(lsp[j - 1], gap);
                lsp[j] = Add(lsp[j], gap);
            }
        }
        unstable = false;
        for (int j = 1; j < kLpcOrder; ++j) {
            const std::int16_t gap = Sub(Sub(Add(lsp[j - 1], minDistance), 4), lsp[j]);
            if (gap > 0) unstable = true;
        }
        if (!unstable) break;
    }
    if (unstable) lsp = previous;
}

void DecoderState::InterpolateLsp(LpcSet& lpc, const Lsp& current, const Lsp& previous) {
    constexpr std::int16_t kStep = -8192; // -1/4: weight of the new vector grows by 1/4 per subframe
    std::int16_t weight = kStep;
    for (int s = 0; s < kSubframes; ++s) {
        std::int16_t* set = lpc.data() + s * kLpcOrder;
        for (int j = 0; j < kLpcOrder; ++j) {
            std::int32_t acc = LDepositH(previous[j]);
            acc = LMac(acc, weight, previous[j]);
            acc = LMsu(acc, weight, current[j]);
            set[j] = Round(acc);
        }
        weight = Add(weight, kStep);
    }
    static_assert(kSubframes * kLpcOrder == 40);
    if (directSums_) {
        LspToLpcSubframes(lpc);
    } else {
        for (int s = 0; s < kSubframes; ++s) LspToLpc(lpc.data() + s * kLpcOrder);
    }
}

namespace {

#if defined(__SSE2__)
// The operators of basic_operators.h on four 32-bit lanes at once, lane by
// lane the same values. 16-bit operands are held sign-extended.
__m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The saturated value in the direction of a's sign.
__m128i Saturated(__m128i a) { return _mm_xor_si128(_mm_srai_epi32(a, 31), _mm_set1_epi32(kMax32)); }

__m128i LAdd4(__m128i a, __m128i b) {
    const __m128i sum = _mm_add_epi32(a, b);
    const __m128i overflow = _mm_srai_epi32(_mm_and_si128(_mm_xor_si128(a, sum), _mm_xor_si128(b, sum)), 31);
    return Select(overflow, Saturated(a), sum);
}

__m128i LSub4(__m128i a, __m128i b) {
    const __m128i difference = _mm_sub_epi32(a, b);
    const __m128i overflow =
        _mm_srai_epi32(_mm_and_si128(_mm_xor_si128(a, b), _mm_xor_si128(a, difference)), 31);
    return Select(overflow, Saturated(a), difference);
}

// 2 a b of 16-bit a and b (pmaddwd on the low halves); -32768 * -32768, the
// one product that reaches 2^30, gives 2^31 - 1.
__m128i LMult4(__m128i a, __m128i b) {
    const __m128i low = _mm_set1_epi32(0xffff);
    const __m128i product = _mm_madd_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
    return _mm_add_epi32(_mm_slli_epi32(product, 1), _mm_cmpeq_epi32(product, _mm_set1_epi32(0x40000000)));
}

// LMls: (x & 0xffff) * v, which pmaddwd forms from the low half read as
// signed (65536 v short when its bit 15 is set), shifted down by 15, plus
// LMult(v, high half of x).
__m128i LMls4(__m128i x, __m128i v) {
    const __m128i low = _mm_set1_epi32(0xffff);
    __m128i product = _mm_madd_epi16(_mm_and_si128(x, low), _mm_and_si128(v, low));
    const __m128i bit15 = _mm_srai_epi32(_mm_slli_epi32(x, 16), 31);
    product = _mm_add_epi32(product, _mm_and_si128(bit15, _mm_slli_epi32(v, 16)));
    return LAdd4(_mm_srai_epi32(product, 15), LMult4(v, _mm_srai_epi32(x, 16)));
}

// LShl by 1 to 3 bits: saturated where v * 2^count leaves the 32-bit range.
template <int kCount>
__m128i LShl4(__m128i v) {
    const __m128i above = _mm_cmpgt_epi32(v, _mm_set1_epi32(kMax32 >> kCount));
    const __m128i below = _mm_cmpgt_epi32(_mm_set1_epi32(kMin32 >> kCount), v);
    const __m128i shifted = _mm_slli_epi32(v, kCount);
    return Select(below, _mm_set1_epi32(kMin32), Select(above, _mm_set1_epi32(kMax32), shifted));
}

// Negate(Round(v)): the high half of v + 2^15 (saturated), negated with
// -32768 giving 32767.
__m128i NegatedRound4(__m128i v) {
    const __m128i rounded = _mm_srai_epi32(LAdd4(v, _mm_set1_epi32(32768)), 16);
    const __m128i negated = _mm_sub_epi32(_mm_setzero_si128(), rounded);
    return _mm_add_epi32(negated, _mm_cmpeq_epi32(negated, _mm_set1_epi32(32768)));
}

// 16-bit saturation of a 32-bit difference (packssdw, then sign-extended).
__m128i Saturate16(__m128i v) {
    const __m128i packed = _mm_packs_epi32(v, v);
    return _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
}
#endif

} // namespace

void DecoderState::LspToLpcSubframes(std::span<std::int16_t, 40> lsp) {
#if defined(__SSE2__)
    constexpr int kSets = 4;
    auto store = [&](int i, __m128i v) {
        alignas(16) std::int32_t values[kSets];
        _mm_store_si128(reinterpret_cast<__m128i*>(values), v);
        for (int s = 0; s < kSets; ++s)
            lsp[static_cast<std::size_t>(s * kLpcOrder + i)] = static_cast<std::int16_t>(values[s]);
    };

    // Cosines as LspToLpc forms them, the table's entries gathered lane by lane.
    __m128i c[kLpcOrder];
    for (int i = 0; i < kLpcOrder; ++i) {
        alignas(16) std::int32_t entry[2][kSets];
        alignas(16) std::int32_t fraction[kSets];
        for (int s = 0; s < kSets; ++s) {
            const std::int16_t v = lsp[static_cast<std::size_t>(s * kLpcOrder + i)];
            const int j = std::clamp<int>(Shr(v, 7), 0, static_cast<int>(tables::kCosine.size()) - 2);
            entry[0][s] = tables::kCosine[static_cast<std::size_t>(j)];
            entry[1][s] = tables::kCosine[static_cast<std::size_t>(j + 1)];
            // (v & 0x7f) << 8 plus 0x80 stays below 2^15: Shl and Add never saturate.
            fraction[s] = ((v & 0x7f) << 8) + 0x80;
        }
        const __m128i first = _mm_load_si128(reinterpret_cast<const __m128i*>(entry[0]));
        const __m128i next = _mm_load_si128(reinterpret_cast<const __m128i*>(entry[1]));
        const __m128i slope = Saturate16(_mm_sub_epi32(next, first));
        __m128i acc = LAdd4(_mm_slli_epi32(first, 16),
                            LMult4(slope, _mm_load_si128(reinterpret_cast<const __m128i*>(fraction))));
        c[i] = NegatedRound4(LShl4<1>(acc));
    }

    // P and Q, as LspToLpc builds them.
    __m128i p[kLpcOrder / 2 + 1];
    __m128i q[kLpcOrder / 2 + 1];
    const __m128i eighth = _mm_set1_epi32(0x2000);
    p[0] = q[0] = _mm_set1_epi32(0x10000000);
    p[1] = LAdd4(LMult4(c[0], eighth), LMult4(c[2], eighth));
    p[2] = LAdd4(_mm_srai_epi32(LMult4(c[0], c[2]), 1), _mm_set1_epi32(0x20000000));
    q[1] = LAdd4(LMult4(c[1], eighth), LMult4(c[3], eighth));
    q[2] = LAdd4(_mm_srai_epi32(LMult4(c[1], c[3]), 1), _mm_set1_epi32(0x20000000));
    for (std::size_t i = 2; i < kLpcOrder / 2; ++i) {
        const __m128i cp = c[2 * i];
        const __m128i cq = c[2 * i + 1];
        p[i + 1] = LAdd4(LMls4(p[i], cp), p[i - 1]);
        q[i + 1] = LAdd4(LMls4(q[i], cq), q[i - 1]);
        for (std::size_t j = i; j >= 2; --j) {
            p[j] = LAdd4(LAdd4(LMls4(p[j - 1], cp), _mm_srai_epi32(p[j], 1)), _mm_srai_epi32(p[j - 2], 1));
            q[j] = LAdd4(LAdd4(LMls4(q[j - 1], cq), _mm_srai_epi32(q[j], 1)), _mm_srai_epi32(q[j - 2], 1));
        }
        p[0] = _mm_srai_epi32(p[0], 1);
        q[0] = _mm_srai_epi32(q[0], 1);
        const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(i));
        p[1] = _mm_srai_epi32(LAdd4(_mm_sra_epi32(_mm_slli_epi32(cp, 16), shift), p[1]), 1);
        q[1] = _mm_srai_epi32(LAdd4(_mm_sra_epi32(_mm_slli_epi32(cq, 16), shift), q[1]), 1);
    }

    for (std::size_t i = 0; i < kLpcOrder / 2; ++i) {
        const __m128i sum = LAdd4(p[i], p[i + 1]);
        store(static_cast<int>(i), NegatedRound4(LShl4<3>(LAdd4(LSub4(sum, q[i]), q[i + 1]))));
        store(static_cast<int>(kLpcOrder - 1 - i), NegatedRound4(LShl4<3>(LSub4(LAdd4(sum, q[i]), q[i + 1]))));
    }
#else
    for (int s = 0; s < kSubframes; ++s) LspToLpc(lsp.data() + s * kLpcOrder);
#endif
}

void DecoderState::LspToLpc(std::int16_t* lsp) {
    // Cosines of the frequencies: table at the top 9 bits, linear
    // interpolation with the low 7 bits; stored negated.
    for (int i = 0; i < kLpcOrder; ++i) {
        // The LSPs are non-negative; the clamp only keeps an impossible
        // vector inside the table.
        const int j = std::clamp<int>(Shr(lsp[i], 7), 0, static_cast<int>(tables::kCosine.size()) - 2);
        std::int32_t acc = LDepositH(tables::kCosine[j]);
        const std::int16_t slope = Sub(tables::kCosine[j + 1], tables::kCosine[j]);
        acc = LMac(acc, slope, Add(Shl(static_cast<std::int16_t>(lsp[i] & 0x7f), 8), 0x80));
        acc = LShl(acc, 1);
        lsp[i] = Negate(Round(acc));
    }

    // Sum and difference polynomials P and Q (real roots removed), built as
    // products of 1 - 2cos(w) z^-1 + z^-2, scaled by 1/8 overall.
    std::array<std::int32_t, kLpcOrder / 2 + 1> p{};
    std::array<std::int32_t, kLpcOrder / 2 + 1> q{};
    p[0] = 0x10000000;
    p[1] = LMac(LMult(lsp[0], 0x2000), lsp[2], 0x2000);
    p[2] = LAdd(LShr(LMult(lsp[0], lsp[2]), 1), 0x20000000);
    q[0] = 0x10000000;
    q[1] = LMac(LMult(lsp[1], 0x2000), lsp[3], 0x2000);
    q[2] = LAdd(LShr(LMult(lsp[1], lsp[3]), 1), 0x20000000);

    for (int i = 2; i < kLpcOrder / 2; ++i) {
        const std::int16_t cp = lsp[2 * i];
        const std::int16_t cq = lsp[2 * i + 1];
        p[i + 1] = LAdd(LMls(p[i], cp), p[i - 1]);
        q[i + 1] = LAdd(LMls(q[i], cq), q[i - 1]);
        for (int j = i; j >= 2; --j) {
            p[j] = LAdd(LAdd(LMls(p[j - 1], cp), LShr(p[j], 1)), LShr(p[j - 2], 1));
            q[j] = LAdd(LAdd(LMls(q[j - 1], cq), LShr(q[j], 1)), LShr(q[j - 2], 1));
        }
        p[0] = LShr(p[0], 1);
        q[0] = LShr(q[0], 1);
        const auto shift = static_cast<std::int16_t>(i);
        p[1] = LShr(LAdd(LShr(LDepositH(cp), shift), p[1]), 1);
        q[1] = LShr(LAdd(LShr(LDepositH(cq), shift), q[1]), 1);
    }

    // A(z) = (P(z)(1 + z^-1) + Q(z)(1 - z^-1)) / 2, coefficients negated.
    for (int i = 0; i < kLpcOrder / 2; ++i) {
        std::int32_t acc = LSub(LAdd(p[i], p[i + 1]), q[i]);
        acc = LAdd(acc, q[i + 1]);
        lsp[i] = Negate(Round(LShl(acc, 3)));
        acc = LAdd(LAdd(p[i], p[i + 1]), q[i]);
        acc = LSub(acc, q[i + 1]);
        lsp[kLpcOrder - 1 - i] = Negate(Round(LShl(acc, 3)));
    }
}

} // namespace corvane::g7231
