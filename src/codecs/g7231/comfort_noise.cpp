// Comfort-noise decoding of SID and untransmitted frames (ITU-T G.723.1
// Annex A, decoder side): SID gain decoding and re-quantisation, the random
// excitation with the quadratic gain solution, and the LPC envelope.
#include <algorithm>

#include "decoder_state.h"
#include "tables.h"

namespace corvane::g7231 {

namespace {

constexpr int kPulsesPerPair = 11;
constexpr std::int16_t kInversePulsesPerPair = 2979; // 32768 / 11
constexpr std::int16_t kMaxPulseGain = 10000;
constexpr int kPairLength = 120;
constexpr int kGridPositions = 30;
constexpr std::int16_t kLowestNoiseLag = 123;
// Lag 0 is drawn from 21 values and lag 1 from 19, as in the ITU-T G.723.1
// Annex A fixed-point decoder since its April 2006 maintenance.
constexpr std::int16_t kNoiseLag0Range = 21;
constexpr std::int16_t kNoiseLag1Range = 19;
constexpr std::int16_t kNoiseGainRows = 50;
constexpr std::array<std::int16_t, 4> kNoiseLagOffset = {1, 0, 1, 3};

} // namespace

void DecoderState::DecodeComfortNoise(FrameType type, const FrameParams& params, FrameBuffer& out, LpcSet& lpc) {
    if (type == kSid) {
        sidGain_ = DecodeSidGain(params.sub[0].fixedGain);
        DecodeLsp(sidLsp_, previousLsp_, params.lspIndex, false);
    } else if (previousFrameType_ == kActive) {
        // First silent frame without a SID: re-quantise the energy of the
        // last speech excitation.
        sidGain_ = DecodeSidGain(QuantizeEnergyEstimate());
    }

    if (previousFrameType_ == kActive) {
        noiseGain_ = sidGain_;
    } else {
        noiseGain_ = ExtractH(LAdd(LMult(noiseGain_, 0x7000), LMult(sidGain_, 0x1000)));
    }

    RandomExcitation(out);

    InterpolateLsp(lpc, sidLsp_, previousLsp_);
    previousLsp_ = sidLsp_;
}

std::int16_t DecoderState::DecodeSidGain(std::int16_t index) {
    std::int16_t segment = Shr(index, 4);
    if (segment == 3) segment = 2;
    std::int16_t value = Sub(index, Shl(segment, 4));
    value = Shl(value, Add(segment, 1));
    value = Add(value, tables::kSidGainBase[static_cast<std::size_t>(segment)]);
    return Shl(value, 5);
}

std::int16_t DecoderState::QuantizeEnergyEstimate() {
    // The last good active frame left the energy of its excitation in the
    // SID gain and the normalisation of that excitation in the noise gain.
    const std::int16_t shift = Sub(16, Shl(noiseGain_, 1));
    return QuantizeSidGain(LMls(LShl(LDepositL(sidGain_), shift), tables::kEnergyEstimateFactor));
}

std::int16_t DecoderState::QuantizeSidGain(std::int32_t estimate) {
    if (estimate >= tables::kSidGainBound[2]) return 63;
    std::int16_t segment = 0;
    std::int16_t steps = 3;
    if (estimate >= tables::kSidGainBound[1]) {
        segment = 2;
        steps = 4;
    } else if (estimate >= tables::kSidGainBound[0]) {
        segment = 1;
    }
    const std::int16_t base = tables::kSidGainBase[static_cast<std::size_t>(segment)];
    const std::int16_t levelShift = Add(segment, 1);
    auto squaredLevel = [&](std::int16_t j) {
        const std::int16_t level = Add(base, Shl(j, levelShift));
        return LMult(level, level);
    };

    // Binary search within the segment.
    std::int16_t j = Shl(1, steps);
    std::int16_t k = Shr(j, 1);
    for (int i = 0; i < steps; ++i) {
        j = estimate >= squaredLevel(j) ? Add(j, k) : Sub(j, k);
        k = Shr(k, 1);
    }

    // The nearer of j and its neighbour towards the estimate; the neighbour on a tie.
    const std::int32_t above = LSub(squaredLevel(j), estimate);
    std::int16_t chosen;
    if (above <= 0) {
        const std::int16_t next = Add(j, 1);
        const std::int32_t below = LSub(estimate, squaredLevel(next));
        chosen = above > below ? j : next;
    } else {
        const std::int16_t previous = Sub(j, 1);
        const std::int32_t below = LSub(estimate, squaredLevel(previous));
        chosen = above < below ? j : previous;
    }
    return Add(Shl(segment, 4), chosen);
}

void DecoderState::RandomExcitation(FrameBuffer& out) {
    std::array<std::int16_t, 2> lag;
    lag[0] = static_cast<std::int16_t>(Random(kNoiseLag0Range, noiseSeed_) + kLowestNoiseLag);
    lag[1] = static_cast<std::int16_t>(Random(kNoiseLag1Range, noiseSeed_) + kLowestNoiseLag);
    std::array<std::int16_t, kSubframes> gainIndex;
    for (auto& g : gainIndex) g = static_cast<std::int16_t>(Random(kNoiseGainRows, noiseSeed_) + 1);

    // Grids and signs, one draw per pair of subframes. A subframe's grid is
    // stored as the offset of its pulses within the pair.
    std::array<std::int16_t, kSubframes> gridOffset;
    std::array<std::int16_t, 2 * kPulsesPerPair> sign;
    for (int pair = 0; pair < 2; ++pair) {
        std::int16_t t = Random(1 << (kPulsesPerPair + 2), noiseSeed_);
        gridOffset[2 * pair] = static_cast<std::int16_t>(t & 1);
        t = Shr(t, 1);
        gridOffset[2 * pair + 1] = static_cast<std::int16_t>(kSubframeLength + (t & 1));
        for (int i = 0; i < kPulsesPerPair; ++i) {
            sign[pair * kPulsesPerPair + i] = Shl(Sub(static_cast<std::int16_t>(t & 2), 1), 14);
            t = Shr(t, 1);
        }
    }

    // Positions: draws without replacement from the 30 grid slots.
    std::array<std::int16_t, 2 * kPulsesPerPair> position;
    std::size_t next = 0;
    for (int s = 0; s < kSubframes; ++s) {
        std::array<std::int16_t, kGridPositions> slot;
        for (int i = 0; i < kGridPositions; ++i) slot[i] = static_cast<std::int16_t>(i);
        std::int16_t remaining = kGridPositions;
        for (int i = 0; i < tables::kPulsesPerSubframe[s]; ++i) {
            const std::int16_t pick = Random(remaining, noiseSeed_);
            position[next++] = Add(Shl(slot[pick], 1), gridOffset[s]);
            remaining = Sub(remaining, 1);
            slot[pick] = slot[remaining];
        }
    }

    for (int pair = 0; pair < 2; ++pair) {
        std::int16_t* current = out.data() + pair * kPairLength;
        const int first = 2 * pair;
        AdaptiveCodebook(current, previousExcitation_.data(), kPitchMax, lag[pair], kNoiseLagOffset[first],
                         gainIndex[first]);
        AdaptiveCodebook(current + kSubframeLength, previousExcitation_.data(), kPitchMax + kSubframeLength,
                         lag[pair], kNoiseLagOffset[first + 1], gainIndex[first + 1]);

        std::int16_t largest = 0;
        for (int i = 0; i < kPairLength; ++i) largest = std::max(largest, Abs(current[i]));
        std::int16_t shift = 0;
        if (largest != 0) {
            shift = Sub(4, NormS(largest)); // four bits of headroom
            if (shift < -2) shift = -2;
        }
        std::array<std::int16_t, kPairLength> scaled;
        std::int32_t energy = 0;
        for (int i = 0; i < kPairLength; ++i) {
            scaled[i] = Shr(current[i], shift);
            energy = LMac(energy, scaled[i], scaled[i]);
        }

        const std::int16_t* pairPosition = position.data() + pair * kPulsesPerPair;
        const std::int16_t* pairSign = sign.data() + pair * kPulsesPerPair;
        std::int32_t acc = 0;
        for (int i = 0; i < kPulsesPerPair; ++i) acc = LMac(acc, scaled[pairPosition[i]], pairSign[i]);
        const std::int16_t crossTerm = ExtractH(LShl(acc, 1));

        // Target energy of the pair: 120 * gain^2 at the scale of `energy`.
        acc = LShr(LMult(noiseGain_, kSubframeLength), 6);
        acc = LMult(ExtractL(acc), noiseGain_);
        acc = LShr(acc, Add(Shl(shift, 1), 4));

        // Solve x^2 + 2 b0 x + c = 0 for the pulse gain x.
        const std::int32_t c = LMls(LSub(energy, acc), kInversePulsesPerPair);
        const std::int16_t b0 = MultR(crossTerm, kInversePulsesPerPair);
        const std::int32_t delta = LNegate(LMsu(c, b0, b0));
        std::int16_t x1;
        if (delta <= 0) {
            x1 = Negate(b0);
        } else {
            const std::int16_t root = SquareRoot(delta);
            x1 = Sub(root, b0);
            const std::int16_t x2 = Add(b0, root);
            if (Abs(x2) < Abs(x1)) x1 = Negate(x2);
        }

        std::int16_t gain = Shl(x1, Add(shift, 1));
        gain = std::clamp(gain, static_cast<std::int16_t>(-kMaxPulseGain), kMaxPulseGain);
        for (int i = 0; i < kPulsesPerPair; ++i) {
            std::int16_t& sample = current[pairPosition[i]];
            sample = Add(sample, Mult(gain, pairSign[i]));
        }

        // The pair becomes the newest excitation history.
        std::copy(previousExcitation_.begin() + kPairLength, previousExcitation_.end(), previousExcitation_.begin());
        std::copy(current, current + kPairLength, previousExcitation_.end() - kPairLength);
    }
}

} // namespace corvane::g7231
