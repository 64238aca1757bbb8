// Adaptive post-filter of G.729 Annex A (clause A.4.2: pitch post-filter,
// short-term post-filter, tilt compensation, adaptive gain control) followed
// by the output high-pass filter of G.729 clause 4.2.5.
#pragma once

#include <array>
#include <span>

#include "codecs/g729a/g729_constants.h"
#include "codecs/g729a/high_pass.h"

namespace corvane::g729a {

class G729PostFilter {
public:
    G729PostFilter() { Reset(); }

    // Clears every memory; the tilt memory becomes 0 and the gain-control
    // gain 1, as at the start of a stream.
    void Reset();

    // Post-filters one frame of reconstructed speech in place. `lpc` holds
    // the quantised LP filter of each subframe, `lags` the integer pitch lag
    // of each subframe (19..144).
    void ProcessFrame(std::span<double, kFrameSamples> speech, std::span<const LpCoefficients, kSubframes> lpc,
                      std::span<const int, kSubframes> lags);

private:
    using Subframe = std::array<double, kSubframeSamples>;

    void ProcessSubframe(std::size_t start, const LpCoefficients& a, int lag, std::span<double, kSubframeSamples> out);
    void PitchPostFilter(int minLag, int maxLag, Subframe& out) const;
    void TiltCompensation(const LpCoefficients& numerator, const LpCoefficients& denominator, Subframe& signal);
    void GainControl(std::span<const double, kSubframeSamples> reference, std::span<const double, kSubframeSamples> filtered,
                     std::span<double, kSubframeSamples> out);

    // Reconstructed speech: the last ten samples of the previous frame, then
    // the current frame.
    std::array<double, kLpOrder + kFrameSamples> speech_;
    // Residual through A(z/gamma_n): 143 past samples, then the subframe.
    std::array<double, kPitchLagMax + kSubframeSamples> residual_;
    // 1/A(z/gamma_d): its last ten outputs, then the subframe's outputs.
    std::array<double, kLpOrder + kSubframeSamples> shortTerm_;
    double tiltMemory_ = 0.0; // last pitch-post-filtered sample, before tilt compensation
    double gain_ = 1.0;       // gain-control gain reached at the end of the last subframe
    HighPassFilter highPass_;
};

} // namespace corvane::g729a
