// Post-processing of the decoder: the pitch post-filter on the excitation,
// the formant post-filter with its tilt compensation, and the gain scaling
// unit (ITU-T G.723.1 clauses 3.6, 3.8 and 3.9).
#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g7231/tables.h"

namespace corvane::g7231 {

namespace {

constexpr std::int16_t kTiltFactor = -16384; // -0.25 in the ITU-T scaling (x2)

struct PitchCandidate {
    std::int16_t lagIndex = 0;
    std::int16_t energy = 0;      // target energy
    std::int16_t correlation = 0; // with the lagged samples
    std::int16_t lagEnergy = 0;   // of the lagged samples
};

} // namespace

G7231Decoder::PitchPostFilterParams G7231Decoder::SearchPitchPostFilter(const ExcitationBuffer& buffer,
                                                                        std::int16_t lag, int subframe) {
    PitchPostFilterParams params;
    if (lag > kPitchMax - 3) lag = kPitchMax - 3;
    const std::int16_t* x = buffer.data() + kPitchMax + subframe * kSubframeLength;

    // Backward and forward lags around the frame lag with the greatest
    // positive correlation; the smallest lag wins a tie.
    std::int16_t backward = 0;
    std::int32_t best = 0;
    for (int d = lag - 3; d <= lag + 3; ++d) {
        std::int32_t acc = 0;
        for (int j = 0; j < kSubframeLength; ++j) acc = LMac(acc, x[j], x[j - d]);
        if (acc > best) {
            best = acc;
            backward = static_cast<std::int16_t>(-d);
        }
    }
    std::int16_t forward = 0;
    best = 0;
    for (int d = lag - 3; d <= lag + 3; ++d) {
        std::int32_t acc = 0;
        if (subframe * kSubframeLength + kSubframeLength + d <= static_cast<int>(kFrameSamples)) {
            for (int j = 0; j < kSubframeLength; ++j) acc = LMac(acc, x[j], x[j + d]);
        }
        if (acc > best) {
            best = acc;
            forward = static_cast<std::int16_t>(d);
        }
    }
    if (backward == 0 && forward == 0) return params;

    std::array<std::int32_t, 5> sums{};
    for (int j = 0; j < kSubframeLength; ++j) sums[0] = LMac(sums[0], x[j], x[j]);
    if (backward != 0) {
        for (int j = 0; j < kSubframeLength; ++j) {
            sums[1] = LMac(sums[1], x[j], x[j + backward]);
            sums[2] = LMac(sums[2], x[j + backward], x[j + backward]);
        }
    }
    if (forward != 0) {
        for (int j = 0; j < kSubframeLength; ++j) {
            sums[3] = LMac(sums[3], x[j], x[j + forward]);
            sums[4] = LMac(sums[4], x[j + forward], x[j + forward]);
        }
    }

    // Common scaling of the five sums to 16 bits.
    std::int32_t largest = 0;
    for (const std::int32_t v : sums) {
        if (v > largest) largest = v;
    }
    const std::int16_t shift = NormL(largest);
    std::array<std::int16_t, 5> scaled;
    for (std::size_t i = 0; i < sums.size(); ++i) scaled[i] = ExtractH(LShl(sums[i], shift));

    const PitchCandidate back{backward, scaled[0], scaled[1], scaled[2]};
    const PitchCandidate ahead{forward, scaled[0], scaled[3], scaled[4]};
    PitchCandidate chosen;
    if (forward == 0) {
        chosen = back;
    } else if (backward == 0) {
        chosen = ahead;
    } else {
        const std::int32_t backScore = LMult(MultR(scaled[1], scaled[1]), scaled[4]);
        const std::int32_t aheadScore = LMult(MultR(scaled[3], scaled[3]), scaled[2]);
        chosen = backScore > aheadScore ? back : ahead;
    }

    params.lagIndex = chosen.lagIndex;
    const std::int16_t weight = tables::kPitchPostFilterWeight[static_cast<std::size_t>(workingRate_)];
    const std::int32_t threshold = LShr(LMult(chosen.energy, chosen.lagEnergy), 2);
    if (LMult(chosen.correlation, chosen.correlation) > threshold) {
        std::int16_t gain;
        if (chosen.correlation >= chosen.lagEnergy) {
            gain = weight;
        } else {
            gain = Mult(DivS(chosen.correlation, chosen.lagEnergy), weight);
        }
        std::int32_t acc = LShr(LDepositH(chosen.energy), 1);
        acc = LMac(acc, chosen.correlation, gain);
        acc = LAdd(acc, LShr(LMult(chosen.lagEnergy, Mult(gain, gain)), 1));
        const std::int16_t filtered = Round(acc);

        const std::int32_t half = LShr(LDepositH(chosen.energy), 1);
        const std::int16_t ratio = half >= LDepositH(filtered) ? kMax16 : DivL(half, filtered);
        params.gain = gain;
        params.scalingGain = SquareRoot(LDepositH(ratio));
    } else {
        params.gain = 0;
        params.scalingGain = kMax16;
    }
    params.gain = Mult(params.gain, params.scalingGain);
    return params;
}

void G7231Decoder::PitchPostFilter(FrameBuffer& out, const ExcitationBuffer& buffer,
                                   const PitchPostFilterParams& params, int subframe) {
    const std::int16_t* x = buffer.data() + kPitchMax + subframe * kSubframeLength;
    std::int16_t* y = out.data() + subframe * kSubframeLength;
    for (int i = 0; i < kSubframeLength; ++i) {
        std::int32_t acc = LMult(x[i], params.scalingGain);
        acc = LMac(acc, x[i + params.lagIndex], params.gain);
        y[i] = Round(acc);
    }
}

std::int32_t G7231Decoder::FormantPostFilter(std::int16_t* subframe, const std::int16_t* lpc) {
    std::array<std::int16_t, kLpcOrder> zero;
    std::array<std::int16_t, kLpcOrder> pole;
    for (int i = 0; i < kLpcOrder; ++i) {
        zero[i] = MultR(lpc[i], tables::kFormantZeroWeight[i]);
        pole[i] = MultR(lpc[i], tables::kFormantPoleWeight[i]);
    }

    // First reflection coefficient of the subframe, on a normalised copy.
    SubframeBuffer copy;
    for (int i = 0; i < kSubframeLength; ++i) copy[i] = subframe[i];
    const std::int16_t exponent = Normalize(copy.data(), kSubframeLength);
    std::int32_t correlation = 0;
    std::int32_t energy = LMult(copy[0], copy[0]);
    for (int i = 1; i < kSubframeLength; ++i) {
        correlation = LMac(correlation, copy[i], copy[i - 1]);
        energy = LMac(energy, copy[i], copy[i]);
    }
    const std::int32_t energyBefore = LShr(energy, static_cast<std::int16_t>(2 * exponent + 4));

    std::int16_t reflection = 0;
    const std::int16_t energyHigh = ExtractH(energy);
    if (energyHigh != 0) {
        correlation = LShr(correlation, 1);
        reflection = DivL(LAbs(correlation), energyHigh);
        if (correlation < 0) reflection = Negate(reflection);
    }

    std::int32_t acc = LDepositH(reflectionMemory_);
    acc = LMsu(acc, reflectionMemory_, 0x2000);
    acc = LMac(acc, reflection, 0x2000);
    reflectionMemory_ = Round(acc);
    const auto tilt = static_cast<std::int16_t>(Mult(reflectionMemory_, kTiltFactor) & 0xfffc);

    std::array<std::int16_t, kLpcOrder> zeroMemory = postFilterZeroMemory_;
    std::array<std::int16_t, kLpcOrder> poleMemory = postFilterPoleMemory_;
    for (int i = 0; i < kSubframeLength; ++i) {
        const std::int16_t sample = subframe[i];
        acc = LShr(LDepositH(sample), 2);
        for (int j = 0; j < kLpcOrder; ++j) acc = LMsu(acc, zero[j], zeroMemory[j]);
        for (int j = kLpcOrder - 1; j > 0; --j) zeroMemory[j] = zeroMemory[j - 1];
        zeroMemory[0] = sample;
        for (int j = 0; j < kLpcOrder; ++j) acc = LMac(acc, pole[j], poleMemory[j]);
        for (int j = kLpcOrder - 1; j > 0; --j) poleMemory[j] = poleMemory[j - 1];
        acc = LShl(acc, 2);
        poleMemory[0] = Round(acc);
        subframe[i] = Round(LMac(acc, poleMemory[1], tilt));
    }
    postFilterZeroMemory_ = zeroMemory;
    postFilterPoleMemory_ = poleMemory;
    return energyBefore;
}

void G7231Decoder::ScaleGain(std::int16_t* subframe, std::int32_t energyBefore) {
    std::int32_t energyAfter = 0;
    for (int i = 0; i < kSubframeLength; ++i) {
        const std::int16_t v = Shr(subframe[i], 2);
        energyAfter = LMac(energyAfter, v, v);
    }

    std::int16_t factor = 0x1000;
    if (energyAfter != 0 && energyBefore != 0) {
        std::int16_t shift = NormL(energyAfter);
        energyAfter = LShl(energyAfter, shift);
        const std::int16_t shiftBefore = NormL(energyBefore);
        energyBefore = LShr(LShl(energyBefore, shiftBefore), 1);
        shift = Sub(6, Add(Sub(shift, shiftBefore), 1));
        if (shift < 0) shift = 0;
        const std::int16_t ratio = DivL(energyBefore, ExtractH(energyAfter));
        factor = SquareRoot(LShr(LDepositH(ratio), shift));
    }

    std::int16_t gain = scalingGain_;
    for (int i = 0; i < kSubframeLength; ++i) {
        std::int32_t acc = LDepositH(gain);
        acc = LMsu(acc, gain, 0x0800);
        acc = LMac(acc, factor, 0x0800);
        gain = Round(acc);
        const std::int16_t scale = Add(gain, Shr(gain, 4));
        subframe[i] = Round(LShl(LMult(subframe[i], scale), 4));
    }
    scalingGain_ = gain;
}

} // namespace corvane::g7231
