#include "codecs/g729a/post_filter.h"

#include <algorithm>
#include <cmath>

#include "codecs/g729a/filters.h"

namespace corvane::g729a {

namespace {

constexpr WeightingPowers kNumeratorWeights(0.55);   // gamma_n
constexpr WeightingPowers kDenominatorWeights(0.70); // gamma_d
constexpr double kPitchFactor = 0.5;                 // gamma_p
// Weights of the pitch post-filter when its gain is limited to 1.
constexpr double kLimitedCurrentWeight = 1.0 / (1.0 + kPitchFactor);
constexpr double kLimitedPastWeight = kPitchFactor / (1.0 + kPitchFactor);
constexpr double kTiltFactor = 0.8; // gamma_t
constexpr double kGainFactor = 0.9;
constexpr double kNewGainWeight = 1.0 - kGainFactor;
constexpr std::size_t kImpulseLength = 22;

} // namespace

void G729PostFilter::Reset() {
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
    std::copy(speech.begin(), speech.end(), speech_.begin() + kLpOrder);
    for (std::size_t k = 0; k < kSubframes; ++k) {
        const std::size_t start = k * kSubframeSamples;
        ProcessSubframe(start, lpc[k], lags[k], speech.subspan(start).first<kSubframeSamples>());
    }
    std::copy(speech_.end() - kLpOrder, speech_.end(), speech_.begin());
    highPass_.Process(speech);
}

void G729PostFilter::ProcessSubframe(std::size_t start, const LpCoefficients& a, int lag,
                                     std::span<double, kSubframeSamples> out) {
    // Search range of the pitch post-filter around the decoded lag.
    int minLag = lag - 3;
    int maxLag = minLag + 6;
    if (maxLag > kPitchLagMax) {
        maxLag = kPitchLagMax;
        minLag = maxLag - 6;
    }

    LpCoefficients numerator, denominator;
    WeightLp(a, kNumeratorWeights, numerator);
    WeightLp(a, kDenominatorWeights, denominator);

    std::span<double, kSubframeSamples> residual(residual_.data() + kPitchLagMax, kSubframeSamples);
    ResidualFilter(numerator, std::span<const double>(speech_.data() + start, kLpOrder + kSubframeSamples), residual);

    Subframe filtered;
    PitchPostFilter(minLag, maxLag, filtered);
    TiltCompensation(numerator, denominator, filtered);

    SynthesisFilter(denominator, filtered, shortTerm_);
    const std::span<const double, kSubframeSamples> shortTermOut(shortTerm_.data() + kLpOrder, kSubframeSamples);
    GainControl(std::span<const double, kSubframeSamples>(speech_.data() + kLpOrder + start, kSubframeSamples),
                shortTermOut, out);
    std::copy(shortTerm_.end() - kLpOrder, shortTerm_.end(), shortTerm_.begin());

    std::copy(residual_.begin() + kSubframeSamples, residual_.end(), residual_.begin());
}

// Long-term post-filter (clause A.4.2.1): the integer delay in [minLag,
// maxLag] with the largest correlation of the residual with its past, then
// (1 + g z^-T) / (1 + g) with g from the normalised correlation.
void G729PostFilter::PitchPostFilter(int minLag, int maxLag, Subframe& out) const {
    const double* r = residual_.data() + kPitchLagMax;
    double best = -1.0e38;
    int bestLag = minLag;
    for (int k = minLag; k <= maxLag; ++k) {
        const double* past = r - k;
        double correlation = 0.0;
        for (std::size_t n = 0; n < kSubframeSamples; ++n) correlation += r[n] * past[n];
        if (correlation > best) {
            best = correlation;
            bestLag = k;
        }
    }
    const double* past = r - bestLag;
    double pastEnergy = 0.5;
    for (std::size_t n = 0; n < kSubframeSamples; ++n) pastEnergy += past[n] * past[n];
    double energy = 0.5;
    for (std::size_t n = 0; n < kSubframeSamples; ++n) energy += r[n] * r[n];
    if (best < 0.0) best = 0.0;

    // Prediction gain under 3 dB: no pitch post-filtering.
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

// Tilt compensation (clause A.4.2.3): 1 - gt z^-1 with gt from the first two
// autocorrelations of the truncated impulse response of A(z/gn)/A(z/gd).
void G729PostFilter::TiltCompensation(const LpCoefficients& numerator, const LpCoefficients& denominator,
                                      Subframe& signal) {
    std::array<double, kImpulseLength> input{};
    std::copy(numerator.begin(), numerator.end(), input.begin());
    std::array<double, kLpOrder + kImpulseLength> impulse{};
    SynthesisFilter(denominator, input, impulse);
    const double* h = impulse.data() + kLpOrder;

    double rh0 = 0.0;
    for (std::size_t n = 0; n < kImpulseLength; ++n) rh0 += h[n] * h[n];
    double rh1 = 0.0;
    for (std::size_t n = 0; n + 1 < kImpulseLength; ++n) rh1 += h[n] * h[n + 1];
    const double tilt = rh1 <= 0.0 ? 0.0 : rh1 * kTiltFactor / rh0;

    const double last = signal[kSubframeSamples - 1];
    for (std::size_t n = kSubframeSamples - 1; n > 0; --n) signal[n] -= tilt * signal[n - 1];
    signal[0] = signal[0] - tilt * tiltMemory_;
    tiltMemory_ = last;
}

// Adaptive gain control (clause A.4.2.4): scales the post-filtered subframe
// towards the energy of the reconstructed one, the gain moving by a factor
// 0.9 per sample.
void G729PostFilter::GainControl(std::span<const double, kSubframeSamples> reference,
                                 std::span<const double, kSubframeSamples> filtered,
                                 std::span<double, kSubframeSamples> out) {
    double outputEnergy = 0.0;
    for (double y : filtered) outputEnergy += y * y;
    if (outputEnergy == 0.0) {
        gain_ = 0.0;
        std::copy(filtered.begin(), filtered.end(), out.begin());
        return;
    }
    double inputEnergy = 0.0;
    for (double s : reference) inputEnergy += s * s;
    const double target = inputEnergy == 0.0 ? 0.0 : std::sqrt(inputEnergy / outputEnergy) * kNewGainWeight;

    double gain = gain_;
    for (std::size_t n = 0; n < kSubframeSamples; ++n) {
        gain *= kGainFactor;
        gain += target;
        out[n] = filtered[n] * gain;
    }
    gain_ = gain;
}

} // namespace corvane::g729a
