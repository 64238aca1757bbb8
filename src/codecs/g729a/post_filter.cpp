#include "post_filter.h"

#include <algorithm>
#include <cmath>

#include "pitch_post_filter.h"

namespace corvane::g729a {

namespace {

constexpr WeightingPowers kNumeratorWeights(0.55);   // gamma_n
constexpr WeightingPowers kDenominatorWeights(0.70); // gamma_d
constexpr double kNewGainWeight = 1.0 - 0.9;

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
    residualStart_ = kPitchLagMax;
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
    // Writes over speech only now, after both analyses have read it, which is what makes in-place
    // use work.
    FinishFrame(speech);
}

void G729PostFilter::WeightFilters(std::span<const LpCoefficients, kSubframes> lpc,
                                   std::array<Impulse, kSubframes>& impulse) {
    for (std::size_t k = 0; k < kSubframes; ++k) {
        WeightLp(lpc[k], kNumeratorWeights, sub_[k].numerator);
        WeightLp(lpc[k], kDenominatorWeights, sub_[k].denominator);
        impulse[k].fill(0.0);
        // The numerator, followed by zeros, is the input that BeginFrames replaces in place with
        // the impulse response; the zeros before it serve as filter memory.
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
        SetTilt(k, rh0, rh1);
    }
}

void G729PostFilter::AnalyseSubframe(std::size_t k, std::span<const double, kSubframeSamples> speech, int lag) {
    const std::size_t start = k * kSubframeSamples;
    std::copy(speech.begin(), speech.end(), speech_.begin() + kLpOrder + start);
    const std::span<const double, kLpOrder + kSubframeSamples> withPast(speech_.data() + start,
                                                                       kLpOrder + kSubframeSamples);
    Analyse(k, withPast, lag, Energy(speech));
    if (k + 1 == kSubframes) std::copy(speech_.end() - kLpOrder, speech_.end(), speech_.begin());
}

void G729PostFilter::AnalyseSubframe(std::size_t k, std::span<const double, kLpOrder + kSubframeSamples> speech,
                                     int lag, double energy) {
    Analyse(k, speech, lag, energy);
    // The ten samples the next frame's residual starts from, as the form
    // above leaves them.
    if (k + 1 == kSubframes) std::copy(speech.end() - kLpOrder, speech.end(), speech_.begin());
}

void G729PostFilter::Analyse(std::size_t k, std::span<const double, kLpOrder + kSubframeSamples> speech, int lag,
                             double energy) {
    SubframeFilters& sub = sub_[k];
    sub.inputEnergy = energy;

    double* current = residual_.data() + residualStart_;
    ResidualFilter(sub.numerator, speech, std::span<double>(current, kSubframeSamples), simdPath_);
    // Pitch post-filter and tilt compensation 1 - gt z^-1, its memory the
    // last pitch-filtered sample before it.
    TiltCompensation tilt{sub.tilt, tiltMemory_};
    PitchPostFilterWithTilt(std::span<const double, kPitchLagMax + kSubframeSamples>(current - kPitchLagMax,
                                                                                   kPitchLagMax + kSubframeSamples),
                            lag, tilt, sub.shortTermInput, simdPath_);
    tiltMemory_ = tilt.memory;

    residualStart_ += kSubframeSamples;
    if (residualStart_ + kSubframeSamples > residual_.size()) {
        std::copy(residual_.end() - kPitchLagMax, residual_.end(), residual_.begin());
        residualStart_ = kPitchLagMax;
    }
}

// Adaptive gain control (clause A.4.2.4).
G729PostFilter::GainRamp G729PostFilter::StartGainControl(std::size_t k) const {
    const double outputEnergy = sub_[k].outputEnergy;
    // Avoids dividing by zero; the zero gain is also stored, so the next subframe ramps up from 0.
    if (outputEnergy == 0.0) return {0.0, 0.0, true};
    const double input = sub_[k].inputEnergy;
    // For energies 4 and 1 the target is about 0.2, so a gain of 1 steps to about 1.1 and tends to
    // 2. Silent input lets the gain decay.
    const double target = input == 0.0 ? 0.0 : std::sqrt(input / outputEnergy) * kNewGainWeight;
    return {gain_, target, false};
}

} // namespace corvane::g729a
