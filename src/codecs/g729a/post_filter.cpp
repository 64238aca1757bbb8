#include "codecs/g729a/post_filter.h"

#include <algorithm>
#include <cmath>

namespace corvane::g729a {

namespace {

constexpr WeightingPowers kNumeratorWeights(0.55);   // gamma_n
constexpr WeightingPowers kDenominatorWeights(0.70); // gamma_d
constexpr double kPitchFactor = 0.5;                 // gamma_p
// Weights of the pitch post-filter when its gain is limited to 1.
constexpr double kLimitedCurrentWeight = 1.0 / (1.0 + kPitchFactor);
constexpr double kLimitedPastWeight = kPitchFactor / (1.0 + kPitchFactor);
constexpr double kTiltFactor = 0.8; // gamma_t
constexpr double kNewGainWeight = 1.0 - 0.9;
constexpr std::size_t kPitchCandidates = 7;

double Energy(std::span<const double> x) {
    double e = 0.0;
    for (double v : x) e += v * v;
    return e;
}

} // namespace

void G729PostFilter::Reset() {
    for (SubframeFilters& s : sub_) s = {};
    speech_.fill(0.0);
    residual_.fill(0.0);
    shortTerm_.fill(0.0);
    tiltMemory_ = 0.0;
    gain_ = 1.0;
    highPass_.Reset();
}

void G729PostFilter::ProcessFrame(std::span<double, kFrameSamples> speech,
                                  std::span<const LpCoefficients, kSubframes> lpc,
                                  std::span<const int, kSubframes> lags) {
    auto nothing = [](std::size_t) {};
    BeginFrame(lpc, nothing);
    AnalyseSubframe(0, speech.first<kSubframeSamples>(), lags[0]);
    FilterFirstSubframe(nothing);
    AnalyseSubframe(1, speech.last<kSubframeSamples>(), lags[1]);
    FinishFrame(speech);
}

void G729PostFilter::WeightFilters(std::span<const LpCoefficients, kSubframes> lpc,
                                   std::array<Impulse, kSubframes>& impulse) {
    for (std::size_t k = 0; k < kSubframes; ++k) {
        WeightLp(lpc[k], kNumeratorWeights, sub_[k].numerator);
        WeightLp(lpc[k], kDenominatorWeights, sub_[k].denominator);
        impulse[k].fill(0.0);
        std::copy(sub_[k].numerator.begin(), sub_[k].numerator.end(), impulse[k].begin() + kLpOrder);
    }
}

// gt = 0.8 rh1 / rh0 from the first two autocorrelations of the impulse
// response, 0 when rh1 is not positive.
void G729PostFilter::SetTilts(const std::array<Impulse, kSubframes>& impulse) {
    for (std::size_t k = 0; k < kSubframes; ++k) {
        const double* h = impulse[k].data() + kLpOrder;
        double rh0 = 0.0;
        for (std::size_t n = 0; n < kImpulseLength; ++n) rh0 += h[n] * h[n];
        double rh1 = 0.0;
        for (std::size_t n = 0; n + 1 < kImpulseLength; ++n) rh1 += h[n] * h[n + 1];
        sub_[k].tilt = rh1 <= 0.0 ? 0.0 : rh1 * kTiltFactor / rh0;
    }
}

void G729PostFilter::AnalyseSubframe(std::size_t k, std::span<const double, kSubframeSamples> speech, int lag) {
    SubframeFilters& sub = sub_[k];
    const std::size_t start = k * kSubframeSamples;
    std::copy(speech.begin(), speech.end(), speech_.begin() + kLpOrder + start);
    sub.inputEnergy = Energy(speech);

    std::span<double, kSubframeSamples> residual(residual_.data() + kPitchLagMax, kSubframeSamples);
    ResidualFilter(sub.numerator, std::span<const double>(speech_.data() + start, kLpOrder + kSubframeSamples),
                   residual);
    PitchPostFilter(lag, sub.shortTermInput);

    // Tilt compensation 1 - gt z^-1, its memory the last sample before it.
    std::array<double, kSubframeSamples>& p = sub.shortTermInput;
    const double last = p[kSubframeSamples - 1];
    for (std::size_t n = kSubframeSamples - 1; n > 0; --n) p[n] -= sub.tilt * p[n - 1];
    p[0] = p[0] - sub.tilt * tiltMemory_;
    tiltMemory_ = last;

    std::copy(residual_.begin() + kSubframeSamples, residual_.end(), residual_.begin());
}

// Long-term post-filter (clause A.4.2.1): among the integer delays T - 3 ..
// T + 3 (kept under 144) the one whose past residual correlates best with
// the current one, then (1 + g z^-k) / (1 + g) with g from the normalised
// correlation, or nothing when the prediction gain is under 3 dB.
void G729PostFilter::PitchPostFilter(int lag, std::span<double, kSubframeSamples> out) const {
    int minLag = lag - 3;
    if (minLag + 6 > kPitchLagMax) minLag = kPitchLagMax - 6;
    const double* r = residual_.data() + kPitchLagMax;

    // All candidates in one pass; each sum still runs over n in order.
    std::array<double, kPitchCandidates> correlation{};
    const double* oldest = r - (minLag + static_cast<int>(kPitchCandidates) - 1);
    for (std::size_t n = 0; n < kSubframeSamples; ++n) {
        for (std::size_t i = 0; i < kPitchCandidates; ++i)
            correlation[i] += r[n] * oldest[n + kPitchCandidates - 1 - i];
    }
    double best = -1.0e38;
    int bestLag = minLag;
    for (std::size_t i = 0; i < kPitchCandidates; ++i) {
        if (correlation[i] > best) {
            best = correlation[i];
            bestLag = minLag + static_cast<int>(i);
        }
    }

    const double* past = r - bestLag;
    double pastEnergy = 0.5;
    for (std::size_t n = 0; n < kSubframeSamples; ++n) pastEnergy += past[n] * past[n];
    double energy = 0.5;
    for (std::size_t n = 0; n < kSubframeSamples; ++n) energy += r[n] * r[n];
    if (best < 0.0) best = 0.0;

    if (best * best < pastEnergy * energy * 0.5) {
        std::copy(r, r + kSubframeSamples, out.begin());
        return;
    }
    double currentWeight, pastWeight;
    if (best > pastEnergy) {
        currentWeight = kLimitedCurrentWeight;
        pastWeight = kLimitedPastWeight;
    } else {
        best *= kPitchFactor;
        const double inverse = 1.0 / (best + pastEnergy);
        pastWeight = inverse * best;
        currentWeight = 1.0 - pastWeight;
    }
    for (std::size_t n = 0; n < kSubframeSamples; ++n) out[n] = currentWeight * r[n] + pastWeight * past[n];
}

// Adaptive gain control (clause A.4.2.4).
G729PostFilter::GainRamp G729PostFilter::StartGainControl(std::size_t k) const {
    const double outputEnergy =
        Energy(std::span<const double>(shortTerm_.data() + kLpOrder + k * kSubframeSamples, kSubframeSamples));
    if (outputEnergy == 0.0) return {0.0, 0.0, true};
    const double input = sub_[k].inputEnergy;
    const double target = input == 0.0 ? 0.0 : std::sqrt(input / outputEnergy) * kNewGainWeight;
    return {gain_, target, false};
}

void G729PostFilter::FinishFrame(std::span<double, kFrameSamples> out) {
    const double* shortTermOut = shortTerm_.data() + kLpOrder;
    HighPassFilter highPass = highPass_;

    // Subframe 2's 1/A(z/gd) side by side with subframe 1's gain control and
    // high-pass.
    GainRamp ramp = StartGainControl(0);
    for (std::size_t n = 0; n < kSubframeSamples; ++n) {
        ShortTermStep(1, n);
        out[n] = highPass.Step(ramp.Step(shortTermOut[n]));
    }
    gain_ = ramp.gain;

    ramp = StartGainControl(1);
    for (std::size_t n = kSubframeSamples; n < kFrameSamples; ++n) out[n] = highPass.Step(ramp.Step(shortTermOut[n]));
    gain_ = ramp.gain;

    highPass_ = highPass;
    std::copy(speech_.end() - kLpOrder, speech_.end(), speech_.begin());
    std::copy(shortTerm_.end() - kLpOrder, shortTerm_.end(), shortTerm_.begin());
}

} // namespace corvane::g729a
