// Post-processing of the decoder: the pitch post-filter on the excitation,
// the formant post-filter with its tilt compensation, and the gain scaling
// unit (ITU-T G.723.1 clauses 3.6, 3.8 and 3.9).
#include <algorithm>

#include "exact_sums.h"
#include "decoder_state.h"
#include "tables.h"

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

DecoderState::PitchPostFilterParams DecoderState::SearchPitchPostFilter(const ExcitationBuffer& buffer,
                                                                        std::int16_t lag, int subframe) {
    return codecs::RunOn(simdPath_, [&]() CORVANE_SIMD_BODY -> PitchPostFilterParams {
        PitchPostFilterParams params;
        if (lag > kPitchMax - 3) lag = kPitchMax - 3;
        const std::int16_t* x = buffer.data() + kPitchMax + subframe * kSubframeLength;

        // The buffer is normalised: |x| <= 4096, so no sum of 60 products
        // 2 * x * y below can reach 2^31; the saturating multiply-accumulate chains
        // never saturate and are computed as plain sums.
        auto correlation = [x](int offset) { return 2 * exact::Dot<kSubframeLength>(x, x + offset); };

        // Backward and forward lags around the frame lag with the greatest
        // positive correlation; the smallest lag wins a tie.
        std::int16_t backward = 0;
        std::int32_t best = 0;
        for (int d = lag - 3; d <= lag + 3; ++d) {
            const std::int32_t c = correlation(-d);
            if (c > best) {
                best = c;
                backward = static_cast<std::int16_t>(-d);
            }
        }
        std::int16_t forward = 0;
        best = 0;
        for (int d = lag - 3; d <= lag + 3; ++d) {
            if (subframe * kSubframeLength + kSubframeLength + d > static_cast<int>(kFrameSamples)) break;
            const std::int32_t c = correlation(d);
            if (c > best) {
                best = c;
                forward = static_cast<std::int16_t>(d);
            }
        }
        if (backward == 0 && forward == 0) return params;

        std::array<std::int32_t, 5> sums{};
        sums[0] = 2 * exact::Dot<kSubframeLength>(x, x);
        if (backward != 0) {
            sums[1] = correlation(backward);
            sums[2] = 2 * exact::Dot<kSubframeLength>(x + backward, x + backward);
        }
        if (forward != 0) {
            sums[3] = correlation(forward);
            sums[4] = 2 * exact::Dot<kSubframeLength>(x + forward, x + forward);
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
    });
}

void DecoderState::PitchPostFilter(FrameBuffer& out, const ExcitationBuffer& buffer,
                                   const PitchPostFilterParams& params, int subframe) {
    return codecs::RunOn(simdPath_, [&]() CORVANE_SIMD_BODY {
        const std::int16_t* x = buffer.data() + kPitchMax + subframe * kSubframeLength;
        std::int16_t* y = out.data() + subframe * kSubframeLength;
        // Both gains are non-negative and below 2^15, so the sum p of the two
        // products stays below 2^31 - 2^14 in magnitude; the saturating 2 * p and
        // its rounding are then (p + 2^14) >> 15 saturated to 16 bits, all in
        // 32-bit lanes (multiply-adds, then a saturating pack).
        const std::int32_t scalingGain = params.scalingGain;
        const std::int32_t gain = params.gain;
        const std::int16_t* lagged = x + params.lagIndex;
        for (int i = 0; i < kSubframeLength; ++i) {
            const std::int32_t p = x[i] * scalingGain + lagged[i] * gain;
            y[i] = static_cast<std::int16_t>(std::clamp((p + 16384) >> 15, -32768, 32767));
        }
    });
}

void DecoderState::PrepareFormant(const std::int16_t* subframe, const std::int16_t* lpc, FormantFilter& filter) {
    return codecs::RunOn(simdPath_, [&]() CORVANE_SIMD_BODY {
        constexpr int kTaps = FormantFilter::kTaps;
        // Zero and pole coefficients, the zeros in history order (oldest
        // sample first) after six zero coefficients that pad them to 16 taps.
        filter.zero.fill(0);
        for (int j = 0; j < kLpcOrder; ++j) {
            filter.zero[kTaps - 1 - j] = MultR(lpc[j], tables::kFormantZeroWeight[j]);
            filter.pole[j] = MultR(lpc[j], tables::kFormantPoleWeight[j]);
        }

        // First reflection coefficient of the subframe, on a normalised copy
        // (|v| <= 4096, so its 60-term sums cannot saturate).
        SubframeBuffer copy;
        for (int i = 0; i < kSubframeLength; ++i) copy[i] = subframe[i];
        const std::int16_t exponent = Normalize(copy.data(), kSubframeLength);
        std::int32_t correlation = 2 * exact::Dot<kSubframeLength - 1>(copy.data() + 1, copy.data());
        const std::int32_t energy = 2 * exact::Dot<kSubframeLength>(copy.data(), copy.data());
        filter.energyBefore = LShr(energy, static_cast<std::int16_t>(2 * exponent + 4));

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
        filter.tilt = static_cast<std::int16_t>(Mult(reflectionMemory_, kTiltFactor) & 0xfffc);

        // inputs[k .. k + 15] is the zero memory for sample k, oldest first
        // (six padding samples meet zero taps).
        for (int j = 0; j < kTaps - kLpcOrder; ++j) filter.inputs[j] = 0;
        for (int j = 0; j < kLpcOrder; ++j) filter.inputs[kTaps - 1 - j] = postFilterZeroMemory_[j];
        for (int i = 0; i < kSubframeLength; ++i) filter.inputs[kTaps + i] = subframe[i];
        for (int j = 0; j < kLpcOrder; ++j) postFilterZeroMemory_[j] = subframe[kSubframeLength - 1 - j];
    });
}

void DecoderState::SumFormantZeros(FormantFilter& filter) const {
    return codecs::RunOn(simdPath_, [&]() CORVANE_SIMD_BODY {
        constexpr int kTaps = FormantFilter::kTaps;
        constexpr int kPadding = kTaps - kLpcOrder; // zero taps, and the zero inputs they meet
        std::int32_t zeroSum = 0; // sum of |zero coefficient|
        filter.poleSum = 0;
        for (int j = 0; j < kLpcOrder; ++j) {
            zeroSum += exact::Magnitude(filter.zero[kTaps - 1 - j]);
            filter.poleSum += exact::Magnitude(filter.pole[j]);
        }
        const std::int32_t largestInput =
            exact::LargestMagnitude(filter.inputs.data() + kPadding, kLpcOrder + kSubframeLength);
        // The zero part depends on inputs only: when its sums cannot saturate,
        // all 60 are formed up front.
        filter.zeroBound = 2 * std::int64_t{zeroSum} * largestInput;
        filter.zeroExact = filter.zeroBound <= kMax32;
        if (filter.zeroExact) {
            exact::SlidingDots<kLpcOrder>(filter.zero.data() + kPadding, filter.inputs.data() + kPadding,
                                          filter.zeroPart.data(), kSubframeLength);
        }
    });
}

std::int32_t DecoderState::PoleLimit(const std::int16_t* x, const FormantFilter& filter) {
    if (!filter.zeroExact) return -1;
    return exact::OutputLimit(
        kMax32 - filter.zeroBound - std::int64_t{16384} * exact::LargestMagnitude(x, kSubframeLength), filter.poleSum);
}

std::int32_t DecoderState::PoleChain(std::int16_t x, const FormantFilter& filter, const std::int16_t* inputs,
                                     const std::int16_t* newest) {
    constexpr int kTaps = FormantFilter::kTaps;
    std::int32_t acc = LShr(LDepositH(x), 2);
    for (int k = kTaps - 1; k >= kTaps - kLpcOrder; --k) acc = LMsu(acc, filter.zero[k], inputs[k]);
    for (int j = 0; j < kLpcOrder; ++j) acc = LMac(acc, filter.pole[j], newest[-j]);
    return acc;
}

std::int32_t DecoderState::FormantPostFilter(std::int16_t* subframe, const std::int16_t* lpc) {
    if (directSums_) return FormantPostFilterDirect(subframe, lpc);
    FormantFilter filter;
    PrepareFormant(subframe, lpc, filter);
    return codecs::RunOn(simdPath_, [&]() CORVANE_SIMD_BODY -> std::int32_t {
        // outputs[k .. k + 9] is the pole memory for sample k, oldest first.
        std::array<std::int16_t, kLpcOrder + kSubframeLength> outputs;
        for (int j = 0; j < kLpcOrder; ++j) outputs[kLpcOrder - 1 - j] = postFilterPoleMemory_[j];
        std::int16_t previous = postFilterPoleMemory_[0];
        for (int i = 0; i < kSubframeLength; ++i) {
            const std::int32_t acc =
                PoleChain(subframe[i], filter, filter.inputs.data() + i, outputs.data() + kLpcOrder - 1 + i);
            // LShl(acc, 2), its rounding, and the rounding of the tilt
            // compensation added to it (|tilt| <= 16384, so the product is exact).
            const std::int16_t newest = exact::RoundShifted<14>(acc);
            subframe[i] = FormantOutput(acc, previous, filter.tilt);
            outputs[kLpcOrder + i] = newest;
            previous = newest;
        }
        for (int j = 0; j < kLpcOrder; ++j) postFilterPoleMemory_[j] = outputs[kLpcOrder + kSubframeLength - 1 - j];
        return filter.energyBefore;
    });
}

std::int32_t DecoderState::FormantPostFilterDirect(std::int16_t* subframe, const std::int16_t* lpc) {
    FormantFilter filter;
    PrepareFormant(subframe, lpc, filter);
    SumFormantZeros(filter);
    return codecs::RunOn(simdPath_, [&]() CORVANE_SIMD_BODY -> std::int32_t {
        // outputs[k .. k + 9] is the pole memory for sample k, oldest first,
        // for the saturating chain. The direct sum keeps the two newest
        // outputs in scalars and the older eight in registers
        // (exact::OlderTaps).
        std::array<std::int16_t, kLpcOrder + kSubframeLength> outputs;
        std::int32_t largestOutput = 0;
        for (int j = 0; j < kLpcOrder; ++j) {
            outputs[kLpcOrder - 1 - j] = postFilterPoleMemory_[j];
            largestOutput = std::max<std::int32_t>(largestOutput, exact::Magnitude(postFilterPoleMemory_[j]));
        }
        const std::array<std::int16_t, kLpcOrder>& pole = filter.pole;
        exact::OlderTaps older(pole.data() + 2, postFilterPoleMemory_.data() + 2);
        std::int16_t previous = postFilterPoleMemory_[0];
        std::int16_t second = postFilterPoleMemory_[1];
        for (int i = 0; i < kSubframeLength; ++i) {
            const std::int16_t x = subframe[i];
            std::int32_t acc;
            // Within this bound no partial sum of the chain can saturate.
            if (filter.zeroExact && std::int64_t{exact::Magnitude(x)} * 16384 + filter.zeroBound +
                                            2 * std::int64_t{filter.poleSum} * largestOutput <=
                                        kMax32) {
                const std::int32_t poles = older.Dot() + pole[1] * second + pole[0] * previous;
                acc = x * 16384 - 2 * filter.zeroPart[i] + 2 * poles;
            } else {
                acc = PoleChain(x, filter, filter.inputs.data() + i, outputs.data() + kLpcOrder - 1 + i);
            }
            older.Push(second);
            second = previous;
            // As in FormantPostFilter.
            const std::int16_t newest = exact::RoundShifted<14>(acc);
            subframe[i] = FormantOutput(acc, previous, filter.tilt);
            outputs[kLpcOrder + i] = newest;
            largestOutput = std::max<std::int32_t>(largestOutput, exact::Magnitude(newest));
            previous = newest;
        }
        for (int j = 0; j < kLpcOrder; ++j) postFilterPoleMemory_[j] = outputs[kLpcOrder + kSubframeLength - 1 - j];
        return filter.energyBefore;
    });
}

std::int16_t DecoderState::GainFactor(const std::int16_t* subframe, std::int32_t energyBefore) {
    return codecs::RunOn(simdPath_, [&]() CORVANE_SIMD_BODY -> std::int16_t {
        // |v >> 2| <= 8192: the 60 squares sum to less than 2^32.
        std::uint32_t squares = 0;
        for (int i = 0; i < kSubframeLength; ++i) {
            const std::int32_t v = subframe[i] >> 2;
            squares += static_cast<std::uint32_t>(v * v);
        }
        std::int32_t energyAfter = exact::SaturatedEnergy(squares);
        if (energyAfter == 0 || energyBefore == 0) return 0x1000;
        std::int16_t shift = NormL(energyAfter);
        energyAfter = LShl(energyAfter, shift);
        const std::int16_t shiftBefore = NormL(energyBefore);
        energyBefore = LShr(LShl(energyBefore, shiftBefore), 1);
        shift = Sub(6, Add(Sub(shift, shiftBefore), 1));
        if (shift < 0) shift = 0;
        const std::int16_t ratio = DivL(energyBefore, ExtractH(energyAfter));
        return SquareRoot(LShr(LDepositH(ratio), shift));
    });
}

void DecoderState::ScaleGain(std::int16_t* subframe, std::int32_t energyBefore) {
    const std::int16_t factor = GainFactor(subframe, energyBefore);
    return codecs::RunOn(simdPath_, [&]() CORVANE_SIMD_BODY {
        // The gain and the factor are never negative, so the smoothing
        // gain * 2^16 - 2 * gain * 2048 + 2 * factor * 2048 (+ 2^15 to round),
        // shifted down by 16, stays below 2^31 and needs no saturation:
        // it is (15 * gain + factor + 8) >> 4 (SmoothGain).
        // The gain's recursion first, then the scaling.
        std::int32_t gain = scalingGain_;
        std::array<std::int16_t, kSubframeLength> gains;
        for (int i = 0; i < kSubframeLength; ++i) {
            gain = SmoothGain(gain, factor);
            gains[i] = static_cast<std::int16_t>(gain);
        }
        ApplyGains(subframe, gains.data());
        scalingGain_ = static_cast<std::int16_t>(gain);
    });
}

} // namespace corvane::g7231
