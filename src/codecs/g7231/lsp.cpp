// LSP decoder with its stability correction, LSP interpolation and the LSP
// to LPC conversion (ITU-T G.723.1 clauses 3.2 and 3.3).
#include <algorithm>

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
        LspToLpc(set);
        weight = Add(weight, kStep);
    }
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
