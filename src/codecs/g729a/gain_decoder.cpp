#include "gain_decoder.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>

#include "g729_tables.h"

namespace corvane::g729a {

namespace {

constexpr double kInitialError = -14.0;
// Mean innovation energy in dB of the floating-point form: the fixed-point
// 30 dB plus 6 dB for the missing output scaling by 2.
constexpr double kMeanEnergy = 36.0;

// Predicted fixed-codebook gain g'c from the energy of the code vector and
// the past prediction errors (G.729 eq. 69-71).
// The energy sums the samples in `support` in increasing order, those of
// the reference's sum over all 40 that are not +0.0 (the sum starts at 0.01,
// so adding +0.0 leaves it as it is).
double PredictedGain(std::span<const double, kSubframeSamples> code, CodeSupport support,
                     const std::array<double, 4>& pastErrors) {
    double energy = 0.01;
    for (CodeSupport rest = support & kWholeSubframe; rest != 0; rest &= rest - 1) {
        const double c = code[static_cast<std::size_t>(std::countr_zero(rest))];
        energy += c * c;
    }
    energy = 10.0 * std::log10(energy / static_cast<double>(kSubframeSamples));

    double predicted = kMeanEnergy;
    predicted -= energy;
    for (std::size_t i = 0; i < pastErrors.size(); ++i) predicted += tables::kGainPrediction[i] * pastErrors[i];
    return std::pow(10.0, predicted / 20.0);
}

// The quantised prediction error 20 log10(gamma) of each 7-bit index, gamma
// the sum of the index's two codebook corrections: the same calls on the
// same values as in Decode, made once (the library's log10 at run time, as
// the reference decoder calls it, not a value the compiler would fold).
const std::array<double, 128>& PredictionErrors() {
    static const std::array<double, 128> errors = [] {
        std::array<double, 128> e{};
        for (std::size_t index = 0; index < e.size(); ++index) {
            const auto& a = tables::kGainCodebookA[tables::kGainIndexMapA[(index >> 4) & 7]];
            const auto& b = tables::kGainCodebookB[tables::kGainIndexMapB[index & 15]];
            volatile double correction = a[1] + b[1];
            e[index] = 20.0 * std::log10(correction);
        }
        return e;
    }();
    return errors;
}

} // namespace

void GainDecoder::Reset() {
    pastErrors_.fill(kInitialError);
    last_ = {};
}

void GainDecoder::PushPredictionError(double energy) {
    for (std::size_t i = pastErrors_.size() - 1; i > 0; --i) pastErrors_[i] = pastErrors_[i - 1];
    pastErrors_[0] = energy;
}

SubframeGains GainDecoder::Decode(int index, std::span<const double, kSubframeSamples> code, CodeSupport support) {
    const auto& a = tables::kGainCodebookA[tables::kGainIndexMapA[(index >> 4) & 7]];
    const auto& b = tables::kGainCodebookB[tables::kGainIndexMapB[index & 15]];
    const double correction = a[1] + b[1];
    last_.pitch = a[0] + b[0];
    last_.code = correction * PredictedGain(code, support, pastErrors_);
    PushPredictionError(PredictionErrors()[static_cast<std::size_t>(index & 127)]);
    return last_;
}

SubframeGains GainDecoder::Conceal() {
    last_.pitch *= 0.9;
    if (last_.pitch > 0.9) last_.pitch = 0.9;
    last_.code *= 0.98;

    double mean = 0.0;
    for (double e : pastErrors_) mean += e;
    mean = mean * 0.25 - 4.0;
    if (mean < kInitialError) mean = kInitialError;
    PushPredictionError(mean);
    return last_;
}

} // namespace corvane::g729a
