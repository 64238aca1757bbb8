// Excitation of active frames: fixed codebook (multipulse at 6.3 kbit/s,
// algebraic at 5.3 kbit/s), adaptive codebook, voicing analysis and frame
// erasure concealment (ITU-T G.723.1 clauses 3.4, 3.5 and 3.10), and the
// common helpers (vector normalisation, random generator).
#include <algorithm>

#include "exact_sums.h"
#include "decoder_state.h"
#include "tables.h"

namespace corvane::g7231 {

namespace {

constexpr int kMaxPulses = 6;
constexpr int kGridPositions = 30;
constexpr int kAdaptiveTaps = 5;
constexpr std::int16_t kConcealmentAttenuation = 0x6000; // 0.75
constexpr int kVoicingWindow = 120;                      // the last two subframes

} // namespace

void DecoderState::FixedCodebook(std::int16_t* out, const SubframeParams& sub, std::int16_t lag, int subframe) {
    const std::int16_t gain = tables::kFixedGain[static_cast<std::size_t>(sub.fixedGain)];

    if (workingRate_ == kRate63) {
        std::fill(out, out + kSubframeLength, std::int16_t{0});
        if (sub.positions >= tables::kMaxPositionCode[subframe]) return;

        // Combinatorial decoding of the pulse positions on the grid.
        int row = kMaxPulses - tables::kPulsesPerSubframe[subframe];
        std::int32_t code = sub.positions;
        for (int i = 0; i < kGridPositions; ++i) {
            const std::int32_t entry = tables::kCombinatorial[row][i];
            code = LSub(code, entry);
            if (code < 0) {
                code = LAdd(code, entry);
                ++row;
                const bool negative = (sub.signs & (1 << (kMaxPulses - row))) != 0;
                out[sub.grid + 2 * i] = negative ? static_cast<std::int16_t>(-gain) : gain;
                if (row == kMaxPulses) break;
            }
        }

        if (sub.pulseTrain == 1) {
            SubframeBuffer pulses;
            std::copy(out, out + kSubframeLength, pulses.begin());
            for (std::int16_t delay = lag; delay < kSubframeLength; delay = Add(delay, lag)) {
                for (int i = delay; i < kSubframeLength; ++i) out[i] = Add(out[i], pulses[i - delay]);
            }
        }
        return;
    }

    // Four signed pulses; a position past the subframe falls off its end.
    std::array<std::int16_t, kSubframeLength + 4> pulses{};
    std::int16_t positions = static_cast<std::int16_t>(sub.positions);
    std::int16_t signs = sub.signs;
    for (int k = 0; k < 4; ++k) {
        const int position = ((positions & 7) << 3) + sub.grid + 2 * k;
        pulses[position] = (signs & 1) != 0 ? gain : static_cast<std::int16_t>(-gain);
        positions = Shr(positions, 3);
        signs = Shr(signs, 1);
    }
    std::copy(pulses.begin(), pulses.begin() + kSubframeLength, out);

    // Pitch contribution, recursive: earlier updates feed later ones.
    const auto row = static_cast<std::size_t>(sub.adaptiveGain);
    const int delay = lag - 1 + sub.lagOffset + tables::kPitchContributionLag[row];
    const std::int16_t pitchGain = tables::kPitchContributionGain[row];
    if (delay < kSubframeLength - 2) {
        for (int i = delay; i < kSubframeLength; ++i) out[i] = Add(out[i], Mult(out[i - delay], pitchGain));
    }
}

namespace {

// Two samples before the lagged segment, then the last `delay` samples of
// history[0 .. end - 1] repeated periodically, and a zero that only a zero
// tap meets: what the adaptive codebook's taps run over.
template <int kLength>
std::array<std::int16_t, kLength + kAdaptiveTaps> LaggedExcitation(const std::int16_t* history, int end, int delay) {
    std::array<std::int16_t, kLength + kAdaptiveTaps> lagged;
    lagged.back() = 0;
    lagged[0] = history[end - delay - 2];
    lagged[1] = history[end - delay - 1];
    for (int i = 0; i < kLength + 2; i += delay)
        std::copy_n(history + end - delay, std::min(delay, kLength + 2 - i), lagged.begin() + 2 + i);
    return lagged;
}

} // namespace

const std::int16_t* DecoderState::AdaptiveTaps(std::int16_t lag, std::int16_t gainIndex) const {
    const auto row = static_cast<std::size_t>(gainIndex);
    return (workingRate_ == kRate63 && lag < kSubframeLength - 2) ? tables::kAdaptiveGain85[row].data()
                                                                  : tables::kAdaptiveGain170[row].data();
}

void DecoderState::AdaptiveCodebook(std::int16_t* out, const std::int16_t* history, int end, std::int16_t lag,
                                    std::int16_t lagOffset, std::int16_t gainIndex) {
    if (directSums_ && AdaptiveCodebookDirect(out, history, end, lag, lagOffset, gainIndex)) return;
    return codecs::RunOn(simdPath_, [&]() CORVANE_SIMD_BODY {
        const auto lagged = LaggedExcitation<kSubframeLength>(history, end, lag - 1 + lagOffset);
        const std::int16_t* taps = AdaptiveTaps(lag, gainIndex);
        for (int i = 0; i < kSubframeLength; ++i) {
            std::int32_t acc = 0;
            for (int j = 0; j < kAdaptiveTaps; ++j) acc = LMac(acc, lagged[i + j], taps[j]);
            out[i] = Round(LShl(acc, 1));
        }
    });
}

bool DecoderState::AdaptiveCodebookDirect(std::int16_t* out, const std::int16_t* history, int end, std::int16_t lag,
                                          std::int16_t lagOffset, std::int16_t gainIndex) {
    return codecs::RunOn(simdPath_, [&]() CORVANE_SIMD_BODY {
        const auto lagged = LaggedExcitation<kSubframeLength>(history, end, lag - 1 + lagOffset);
        const std::int16_t* taps = AdaptiveTaps(lag, gainIndex);
        std::int32_t tapSum = 0;
        for (int j = 0; j < kAdaptiveTaps; ++j) tapSum += exact::Magnitude(taps[j]);
        const std::int32_t largest = exact::LargestMagnitude(lagged.data(), static_cast<int>(lagged.size()));
        if (2 * std::int64_t{tapSum} * largest > kMax32) return false;
        // No chain can saturate: plain sums, formed for all samples together
        // (a sixth, zero tap makes pairs of taps).
        const std::array<std::int16_t, kAdaptiveTaps + 1> paired{taps[0], taps[1], taps[2], taps[3], taps[4], 0};
        std::array<std::int32_t, kSubframeLength> sums;
        exact::SlidingDots<kAdaptiveTaps + 1>(paired.data(), lagged.data(), sums.data(), kSubframeLength);
        // Round(LShl(sum * 2, 1)): |sum| <= 2^30, so (sum + 2^13) >> 14
        // saturated to 16 bits, in 32-bit lanes.
        for (int i = 0; i < kSubframeLength; ++i)
            out[i] = static_cast<std::int16_t>(std::clamp((sums[i] + 8192) >> 14, -32768, 32767));
        return true;
    });
}

std::int16_t DecoderState::VoicingAnalysis(ExcitationBuffer& buffer, std::int16_t lag) {
    return codecs::RunOn(simdPath_, [&]() CORVANE_SIMD_BODY -> std::int16_t {
        noiseGain_ = Normalize(buffer.data(), kExcitationLength);

        if (lag > kPitchMax - 3) lag = kPitchMax - 3;
        const std::int16_t* target = buffer.data() + kExcitationLength - kVoicingWindow;

        // Exact energies of the windows, each lag's from the one before (one
        // sample enters the window, one leaves).
        VoicingEnergies energies;
        energies.target = exact::SumSquares(target, kVoicingWindow);
        energies.lags[0] = exact::SumSquares(target - (lag - 3), kVoicingWindow);
        for (std::size_t k = 1; k < energies.lags.size(); ++k) {
            const int d = lag - 3 + static_cast<int>(k); // window target[-d .. kVoicingWindow - 1 - d]
            const std::int32_t entering = target[-d];
            const std::int32_t leaving = target[kVoicingWindow - d];
            energies.lags[k] = energies.lags[k - 1] + entering * entering - leaving * leaving;
        }

        const VoicingPeak peak = BestCorrelation(target, lag, energies);

        const std::int16_t targetEnergy = Round(exact::SaturatedEnergy(energies.target));
        sidGain_ = targetEnergy;
        std::int32_t acc = exact::SaturatedEnergy(energies.lags[static_cast<std::size_t>(peak.lag - lag + 3)]);

        const std::int16_t correlation = Round(peak.correlation);
        if (correlation <= 0) return 0;
        const std::int16_t lagEnergy = Round(acc);
        acc = LShr(LMult(lagEnergy, targetEnergy), 3);
        acc = LMsu(acc, correlation, correlation);
        return acc < 0 ? peak.lag : std::int16_t{0};
    });
}

std::int32_t DecoderState::VoicingCorrelation(const std::int16_t* target, int d) {
    std::int32_t acc = 0;
    for (int j = 0; j < kVoicingWindow; ++j) acc = LMac(acc, target[j], target[j - d]);
    return acc;
}

DecoderState::VoicingPeak DecoderState::BestCorrelation(const std::int16_t* target, std::int16_t lag,
                                                        const VoicingEnergies& energies) {
    if (directSums_) return BestCorrelationDirect(target, lag, energies);
    return codecs::RunOn(simdPath_, [&]() CORVANE_SIMD_BODY {
        VoicingPeak peak{lag, 0};
        for (int d = lag - 3; d <= lag + 3; ++d) {
            const std::int32_t acc = VoicingCorrelation(target, d);
            if (acc > peak.correlation) peak = {static_cast<std::int16_t>(d), acc};
        }
        return peak;
    });
}

DecoderState::VoicingPeak DecoderState::BestCorrelationDirect(const std::int16_t* target, std::int16_t lag,
                                                              const VoicingEnergies& energies) {
    return codecs::RunOn(simdPath_, [&]() CORVANE_SIMD_BODY {
        // A correlation whose two windows have energies below 2^30 cannot
        // saturate (Cauchy-Schwarz) and is summed directly; any other runs
        // the saturating chain.
        VoicingPeak peak{lag, 0};
        for (int d = lag - 3; d <= lag + 3; ++d) {
            const std::int32_t acc =
                exact::DotIsExact(energies.target, energies.lags[static_cast<std::size_t>(d - lag + 3)])
                    ? 2 * exact::Dot<kVoicingWindow>(target, target - d)
                    : VoicingCorrelation(target, d);
            if (acc > peak.correlation) peak = {static_cast<std::int16_t>(d), acc};
        }
        return peak;
    });
}

void DecoderState::ConcealErasure(FrameBuffer& out, ExcitationBuffer& buffer) {
    if (erasureCount_ >= 3) {
        out.fill(0);
        buffer.fill(0);
        return;
    }
    if (interpolationLag_ != 0) {
        // Voiced: repeat the last period, attenuated.
        std::int16_t* current = buffer.data() + kPitchMax;
        for (std::size_t i = 0; i < kFrameSamples; ++i) current[i] = current[static_cast<int>(i) - interpolationLag_];
        for (std::size_t i = 0; i < kFrameSamples; ++i) {
            current[i] = Mult(current[i], kConcealmentAttenuation);
            out[i] = current[i];
        }
        return;
    }
    // Unvoiced: random excitation at the interpolation gain, history cleared.
    for (auto& sample : out) sample = Mult(interpolationGain_, NextRandom(concealmentSeed_));
    buffer.fill(0);
}

std::int16_t DecoderState::Normalize(std::int16_t* v, int length) {
    // max |v|, saturated to 16 bits as Abs() does.
    const auto largest = static_cast<std::int16_t>(std::min<std::int32_t>(exact::LargestMagnitude(v, length), kMax16));
    const std::int16_t shift = NormS(largest);
    // The widening multiply by the multiplier 2^shift (shift <= 14 for
    // largest <= 32767) cannot saturate here (|v| * multiplier < 2^15), so
    // (2 * multiplier * v) >> 4 is v shifted by shift - 3, in 16-bit lanes.
    static_assert(tables::kNormMultiplier[14] == 1 << 14 && tables::kNormMultiplier[3] == 8);
    exact::Shift(v, length, shift - 3);
    return Sub(shift, 3);
}

std::int16_t DecoderState::NextRandom(std::int16_t& seed) {
    const std::int32_t next = static_cast<std::int32_t>(static_cast<std::uint16_t>(seed)) * 521 + 259;
    seed = ExtractL(next);
    return seed;
}

std::int16_t DecoderState::Random(std::int16_t n, std::int16_t& seed) {
    return Mult(static_cast<std::int16_t>(NextRandom(seed) & 0x7fff), n);
}

} // namespace corvane::g7231
