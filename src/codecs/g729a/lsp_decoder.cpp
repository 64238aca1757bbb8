/*
 * Turns a frame's two packed codebook indices into ten line spectral values in the cosine domain,
 * or repeats the last good ones for an erased frame. Both paths push one residual into a
 * four-frame memory that later predictions read, so frames must arrive in stream order, with one
 * Decode or Conceal call per frame.
 */
#include "lsp_decoder.h"

#include <cmath>
#include <utility>

#include "g729_tables.h"

namespace corvane::g729a {

namespace {

// k * pi / 11 for k = 1..10, rounded as in the reference initial state.
constexpr LspVector kInitialLsf = {0.285599, 0.571199, 0.856798, 1.142397, 1.427997,
                                   1.713596, 1.999195, 2.284795, 2.570394, 2.855993};

constexpr double kFirstGap = 0.0012;
constexpr double kSecondGap = 0.0006;
constexpr double kMinimumDistance = 0.0392;
constexpr double kLowestLsf = 0.005;
constexpr double kHighestLsf = 3.135;

// Pushes adjacent coefficients apart so that they are at least `gap` apart
// (G.729 clause 3.2.4, eq. 20), in one pass from low to high.
void Rearrange(LspVector& r, double gap) {
    // With gap 0.0012, the pair 1.0 and 1.0002 gives half = 0.0005 and becomes 0.9995 and 1.0007;
    // the moved r[j] is then compared with its upper neighbour.
    for (std::size_t j = 1; j < kLpOrder; ++j) {
        const double diff = r[j - 1] - r[j];
        const double half = (diff + gap) * 0.5;
        if (half > 0) {
            r[j - 1] -= half;
            r[j] += half;
        }
    }
}

// Ordering, lower limit, minimum distance and upper limit of the LSFs
// (G.729 clause 4.1.1, as in the floating-point reference).
unsigned Stabilize(LspVector& lsf) {
    unsigned warnings = kLspWarningNone;
    for (std::size_t j = 0; j + 1 < kLpOrder; ++j) {
        if (lsf[j + 1] - lsf[j] < 0.0) std::swap(lsf[j], lsf[j + 1]);
    }
    if (lsf[0] < kLowestLsf) {
        lsf[0] = kLowestLsf;
        warnings |= kLspWarningLow;
    }
    // Runs upwards after the lower clamp, so a raised value is the base for the next: lsf[0] =
    // 0.005 forces lsf[1] to at least 0.0442.
    for (std::size_t j = 0; j + 1 < kLpOrder; ++j) {
        if (lsf[j + 1] - lsf[j] < kMinimumDistance) lsf[j + 1] = lsf[j] + kMinimumDistance;
    }
    if (lsf[kLpOrder - 1] > kHighestLsf) {
        lsf[kLpOrder - 1] = kHighestLsf;
        warnings |= kLspWarningHigh;
    }
    return warnings;
}

void ToCosineDomain(const LspVector& lsf, LspVector& lsp) {
    for (std::size_t i = 0; i < kLpOrder; ++i) lsp[i] = std::cos(lsf[i]);
}

} // namespace

void LspDecoder::Reset() {
    pastResiduals_.fill(kInitialLsf);
    lastGoodLsf_ = kInitialLsf;
    lastGoodPredictor_ = 0;
}

void LspDecoder::PushResidual(const LspVector& residual) {
    // Shifts from the oldest slot down, so that each entry is copied before it is overwritten.
    for (std::size_t k = pastResiduals_.size() - 1; k > 0; --k) pastResiduals_[k] = pastResiduals_[k - 1];
    pastResiduals_[0] = residual;
}

unsigned LspDecoder::Decode(int lspFirst, int lspSecond, LspVector& lsp) {
    // For example, lspFirst = 0x85 selects predictor 1 and entry 5; lspSecond = 0x43 selects row 2
    // for the lower five values and row 3 for the upper five.
    const int predictor = (lspFirst >> 7) & 1;
    const auto& first = tables::kLspCodebook1[lspFirst & 0x7F];
    const auto& lower = tables::kLspCodebook2[(lspSecond >> 5) & 0x1F];
    const auto& upper = tables::kLspCodebook2[lspSecond & 0x1F];

    LspVector residual;
    for (std::size_t i = 0; i < kLpOrder / 2; ++i) residual[i] = first[i] + lower[i];
    for (std::size_t i = kLpOrder / 2; i < kLpOrder; ++i) residual[i] = first[i] + upper[i];
    Rearrange(residual, kFirstGap);
    Rearrange(residual, kSecondGap);

    // MA prediction from the residuals of the last four frames (eq. 19).
    const auto& p = tables::kMaPredictor[predictor];
    const auto& complement = tables::kMaPredictorComplement[predictor];
    LspVector lsf;
    for (std::size_t i = 0; i < kLpOrder; ++i) {
        double w = residual[i] * complement[i];
        for (std::size_t k = 0; k < pastResiduals_.size(); ++k) w += pastResiduals_[k][i] * p[k][i];
        lsf[i] = w;
    }
    // Must follow the prediction loop, which needs the four earlier residuals; the stored residual
    // does not reflect the clamps of Stabilize.
    PushResidual(residual);

    const unsigned warnings = Stabilize(lsf);
    lastGoodLsf_ = lsf;
    lastGoodPredictor_ = predictor;
    ToCosineDomain(lsf, lsp);
    return warnings;
}

void LspDecoder::Conceal(LspVector& lsp) {
    const auto& p = tables::kMaPredictor[lastGoodPredictor_];
    const auto& inverse = tables::kMaPredictorComplementInverse[lastGoodPredictor_];
    LspVector residual;
    for (std::size_t i = 0; i < kLpOrder; ++i) {
        double r = lastGoodLsf_[i];
        // Solves Decode's prediction for the residual: subtract the past frames' share, then undo
        // the complement factor.
        for (std::size_t k = 0; k < pastResiduals_.size(); ++k) r -= pastResiduals_[k][i] * p[k][i];
        residual[i] = r * inverse[i];
    }
    PushResidual(residual);
    ToCosineDomain(lastGoodLsf_, lsp);
}

} // namespace corvane::g729a
