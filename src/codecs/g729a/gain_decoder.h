// Decoding of the adaptive- and fixed-codebook gains (G.729 clause 4.1.5)
// with MA prediction of the fixed-codebook gain (clause 3.9.1) and the
// erased-frame attenuation of clause 4.4.
#pragma once

#include <array>
#include <span>

#include "fixed_codebook.h"
#include "g729_constants.h"

namespace corvane::g729a {

struct SubframeGains {
    double pitch = 0.0; // adaptive-codebook gain gp
    double code = 0.0;  // fixed-codebook gain gc
};

class GainDecoder {
public:
    GainDecoder() { Reset(); }

    // Predictor memory at -14 dB, last gains 0.
    void Reset();

    // Good subframe: `index` is the 7-bit GA/GB index, `code` the (sharpened)
    // fixed-codebook vector whose energy drives the prediction; `support`
    // the samples of it that can be non-zero (the energy's sum skips the
    // others: adding +0.0 to it changes nothing).
    SubframeGains Decode(int index, std::span<const double, kSubframeSamples> code,
                         CodeSupport support = kWholeSubframe);

    // Erased subframe: attenuated last gains, predictor memory lowered.
    SubframeGains Conceal();

private:
    void PushPredictionError(double energy);

    // Quantised prediction errors of the last four subframes in dB, latest first.
    std::array<double, 4> pastErrors_;
    SubframeGains last_;
};

} // namespace corvane::g729a
