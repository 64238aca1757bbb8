// The staged decoding of DecoderState (synthesis inside the post-filter's
// loops, each frame's finish inside the next frame's loops) for L decoders at
// once, every recursive filter of the L decoders in one vector of L lanes:
// the synthesis filters, the impulse responses of the post-filter's tilt
// analysis, the short-term post-filters, the gain controls and the
// high-pass filters. A recursive step costs about the same for L lanes as
// for one, so L streams cost little more than one in these loops. Everything
// else (parameters, excitation, the post-filter's analysis) stays per
// decoder.
//
// Each lane is exactly its decoder's scalar arithmetic: the same operations
// on the same operands in the same order (multiplications and subtractions
// apart, never fused; -ffp-contract=off), so the bits are the scalar form's.
#include "decoder_lanes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "pcm_output.h"
#include "codecs/simd_path.h"

// The lane helpers below are always inlined: no vector crosses a call, so
// the note that 32-byte vectors pass differently with and without AVX does
// not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace corvane::g729a {

namespace {

// L doubles in one vector, and a mask of L lanes.
template <std::size_t L>
struct LaneTypes;
template <>
struct LaneTypes<2> {
    typedef double Values __attribute__((vector_size(16)));
    typedef std::int64_t Mask __attribute__((vector_size(16)));
};
template <>
struct LaneTypes<4> {
    typedef double Values __attribute__((vector_size(32)));
    typedef std::int64_t Mask __attribute__((vector_size(32)));
};
template <std::size_t L>
using Lanes = typename LaneTypes<L>::Values;
template <std::size_t L>
using LaneMask = typename LaneTypes<L>::Mask;

template <std::size_t L>
[[gnu::always_inline]] inline Lanes<L> Broadcast(double x) {
    Lanes<L> v;
    for (std::size_t f = 0; f < L; ++f) v[f] = x;
    return v;
}

// The vector of value(0), ..., value(L - 1).
template <std::size_t L, typename Value>
[[gnu::always_inline]] inline Lanes<L> Gather(Value&& value) {
    alignas(sizeof(Lanes<L>)) double lanes[L];
    for (std::size_t f = 0; f < L; ++f) lanes[f] = value(f);
    Lanes<L> v;
    std::memcpy(&v, lanes, sizeof v);
    return v;
}

// SynthesisStep in every lane: x - a[1] y[n-1] - ... - a[10] y[n-10], with
// y[n-1] given (`newest`, kept in a register by the loop: the recursion never
// waits for its last output to come back from memory), and then set to y[n].
template <std::size_t L>
[[gnu::always_inline]] inline Lanes<L> Step(const Lanes<L>* a, const Lanes<L>& x, Lanes<L>& newest,
                                           const Lanes<L>* past) {
    Lanes<L> s = x;
    s -= a[1] * newest;
    for (std::ptrdiff_t i = 2; i <= std::ptrdiff_t{kLpOrder}; ++i) s -= a[i] * past[-i];
    newest = s;
    return s;
}

// HighPassFilter::Step in every lane.
template <std::size_t L>
struct HighPassLanes {
    Lanes<L> x1, x2, y1, y2;
    [[gnu::always_inline]] Lanes<L> Step(const Lanes<L>& x0) {
        const Lanes<L> y0 = y1 * Broadcast<L>(HighPassFilter::kA1) + y2 * Broadcast<L>(HighPassFilter::kA2) +
                            x0 * Broadcast<L>(HighPassFilter::kB0) + x1 * Broadcast<L>(HighPassFilter::kB1) +
                            x2 * Broadcast<L>(HighPassFilter::kB2);
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y0;
        return y0;
    }
};

// G729PostFilter::GainRamp::Step in every lane; a bypassed lane keeps its
// gain and passes its sample through.
template <std::size_t L>
struct RampLanes {
    Lanes<L> gain, target;
    LaneMask<L> bypass; // all ones in a bypassed lane
    [[gnu::always_inline]] Lanes<L> Step(const Lanes<L>& y) {
        Lanes<L> g = gain * Broadcast<L>(0.9);
        g = g + target;
        gain = bypass ? gain : g;
        return bypass ? y : y * gain;
    }
};

} // namespace

template <std::size_t L>
void DecoderLanes::DecodeRuns(const std::array<DecoderState*, L>& decoders,
                              const std::array<DecoderState::FrameRun, L>& runs, std::size_t count) {
#if CORVANE_HAVE_AVX2_PATH
    const bool avx2 = std::all_of(decoders.begin(), decoders.end(),
                                  [](const DecoderState* d) { return d->simdPath_ == codecs::SimdPath::kAvx2; });
    if (avx2) return DecodeAvx2<L>(decoders, runs, count);
#endif
    DecodeBaseline<L>(decoders, runs, count);
}

template <std::size_t L>
void DecoderLanes::DecodeBaseline(const std::array<DecoderState*, L>& decoders,
                                  const std::array<DecoderState::FrameRun, L>& runs, std::size_t count) {
    Decode<L>(decoders, runs, count);
}

template <std::size_t L>
CORVANE_TARGET_AVX2 void DecoderLanes::DecodeAvx2(const std::array<DecoderState*, L>& decoders,
                                                  const std::array<DecoderState::FrameRun, L>& runs,
                                                  std::size_t count) {
    Decode<L>(decoders, runs, count);
}

template <std::size_t L>
void DecoderLanes::Decode(const std::array<DecoderState*, L>& decoders,
                          const std::array<DecoderState::FrameRun, L>& runs, std::size_t count) {
    using V = Lanes<L>;
    using Impulse = G729PostFilter::Impulse;
    constexpr std::size_t kHistory = kLpOrder;
    constexpr std::size_t kImpulse = G729PostFilter::kImpulseLength;
    if (count == 0) return;

    std::array<G729PostFilter*, L> filters;
    for (std::size_t f = 0; f < L; ++f) filters[f] = &decoders[f]->postFilter_;

    // Reconstructed speech (the synthesis memory, then the frame) and the
    // short-term post-filter's output (its memory, then the frame).
    alignas(32) V speech[kHistory + kFrameSamples]{};
    alignas(32) V shortTerm[kHistory + kFrameSamples]{};
    for (std::size_t i = 0; i < kHistory; ++i) {
        speech[i] = Gather<L>([&](std::size_t f) { return decoders[f]->speech_[i]; });
        shortTerm[i] = Gather<L>([&](std::size_t f) { return filters[f]->shortTerm_[i]; });
    }
    std::array<HighPassFilter::Memory, L> memory;
    for (std::size_t f = 0; f < L; ++f) memory[f] = filters[f]->highPass_.GetMemory();
    HighPassLanes<L> highPass{Gather<L>([&](std::size_t f) { return memory[f].x1; }),
                              Gather<L>([&](std::size_t f) { return memory[f].x2; }),
                              Gather<L>([&](std::size_t f) { return memory[f].y1; }),
                              Gather<L>([&](std::size_t f) { return memory[f].y2; })};

    auto gatherCoefficients = [&](V* lanes, auto&& coefficients) [[gnu::always_inline]] {
        for (std::size_t i = 0; i <= kLpOrder; ++i)
            lanes[i] = Gather<L>([&](std::size_t f) { return coefficients(f)[i]; });
    };
    auto gatherSubframe = [&](V* lanes, auto&& samples) [[gnu::always_inline]] {
        for (std::size_t n = 0; n < kSubframeSamples; ++n)
            lanes[n] = Gather<L>([&](std::size_t f) { return samples(f)[n]; });
    };
    auto setRamp = [&](RampLanes<L>& ramp, std::size_t k) [[gnu::always_inline]] {
        for (std::size_t f = 0; f < L; ++f) {
            const G729PostFilter::GainRamp r = filters[f]->StartGainControl(k);
            ramp.gain[f] = r.gain;
            ramp.target[f] = r.target;
            ramp.bypass[f] = r.bypass ? -1 : 0;
        }
    };

    // The finish of the previous frame (G729PostFilter::FrameFinish in
    // lanes), its output in `finished`.
    alignas(32) V finishDenominator[kLpOrder + 1]{};
    alignas(32) V finishInput[kSubframeSamples]{};
    alignas(32) V finished[kFrameSamples]{};
    RampLanes<L> ramp{};
    V finishEnergy{};
    V finishNewest{};
    auto startFinish = [&]() [[gnu::always_inline]] {
        gatherCoefficients(finishDenominator, [&](std::size_t f) { return filters[f]->sub_[1].denominator.data(); });
        gatherSubframe(finishInput, [&](std::size_t f) { return filters[f]->sub_[1].shortTermInput.data(); });
        setRamp(ramp, 0);
        finishEnergy = V{};
        finishNewest = shortTerm[kHistory + kSubframeSamples - 1];
    };
    auto finishShortTermStep = [&](std::size_t n) [[gnu::always_inline]] {
        V* y = shortTerm + kHistory + kSubframeSamples + n;
        *y = Step<L>(finishDenominator, finishInput[n], finishNewest, y);
        finishEnergy += *y * *y;
        finished[n] = highPass.Step(ramp.Step(shortTerm[kHistory + n]));
    };
    auto finishMiddle = [&]() [[gnu::always_inline]] {
        for (std::size_t f = 0; f < L; ++f) {
            filters[f]->gain_ = ramp.gain[f];
            filters[f]->sub_[1].outputEnergy = finishEnergy[f];
        }
        setRamp(ramp, 1);
        std::copy(shortTerm + kFrameSamples, shortTerm + kFrameSamples + kHistory, shortTerm);
    };
    auto finishTailStep = [&](std::size_t n) [[gnu::always_inline]] {
        finished[kSubframeSamples + n] = highPass.Step(ramp.Step(shortTerm[kHistory + kSubframeSamples + n]));
    };
    auto endFinish = [&](std::size_t frame) [[gnu::always_inline]] {
        for (std::size_t f = 0; f < L; ++f) {
            filters[f]->gain_ = ramp.gain[f];
            std::array<double, kFrameSamples> out;
            for (std::size_t n = 0; n < kFrameSamples; ++n) out[n] = finished[n][f];
            ToPcm16(out, runs[f].pcm.subspan(frame * kFrameSamples, kFrameSamples));
        }
    };

    std::array<DecoderState::FrameWork, L> work;
    alignas(32) V excitation[kSubframeSamples]{};
    alignas(32) V lpc[kLpOrder + 1]{};
    alignas(32) V impulse[kSubframes][kHistory + kImpulse]{};
    alignas(32) V denominator[kSubframes][kLpOrder + 1]{};
    alignas(32) V shortTermInput[kSubframeSamples]{};
    std::array<std::array<Impulse, kSubframes>, L> impulses;

    auto decodeExcitation = [&](std::size_t k) [[gnu::always_inline]] {
        for (std::size_t f = 0; f < L; ++f) {
            DecoderState::FrameWork& w = work[f];
            w.lags[k] = decoders[f]->DecodeExcitation(k, w.parameters, w.badFrame, w.pitchError, w.lags[0]);
        }
        gatherSubframe(excitation, [&](std::size_t f) {
            return decoders[f]->excitation_.data() + kExcitationHistory + k * kSubframeSamples;
        });
        gatherCoefficients(lpc, [&](std::size_t f) { return work[f].lpc[k].data(); });
    };
    auto scatterSpeech = [&](std::size_t k) [[gnu::always_inline]] {
        for (std::size_t n = 0; n < kSubframeSamples; ++n) {
            for (std::size_t f = 0; f < L; ++f)
                decoders[f]->speech_[kHistory + k * kSubframeSamples + n] = speech[kHistory + k * kSubframeSamples + n][f];
        }
    };
    auto speechOf = [&](std::size_t f, std::size_t k) [[gnu::always_inline]] {
        return std::span<const double, kSubframeSamples>(
            decoders[f]->speech_.data() + kHistory + k * kSubframeSamples, kSubframeSamples);
    };

    for (std::size_t i = 0; i < count; ++i) {
        const bool previous = i > 0;
        for (std::size_t f = 0; f < L; ++f) {
            const bool erased = !runs[f].erased.empty() && runs[f].erased[i];
            decoders[f]->StartFrame(runs[f].frames.subspan(i * kFrameBytes).template first<kFrameBytes>(), erased,
                                    work[f]);
        }
        decodeExcitation(0);
        if (previous) startFinish(); // before the weighting replaces subframe 2's filter

        // Subframe 1's synthesis beside the impulse responses of both
        // subframes' A(z/gn)/A(z/gd) and the previous frame's finish.
        for (std::size_t f = 0; f < L; ++f)
            filters[f]->WeightFilters(std::span<const LpCoefficients, kSubframes>(work[f].lpc), impulses[f]);
        for (std::size_t k = 0; k < kSubframes; ++k) {
            for (std::size_t n = 0; n < kHistory + kImpulse; ++n)
                impulse[k][n] = Gather<L>([&](std::size_t f) { return impulses[f][k][n]; });
            gatherCoefficients(denominator[k], [&](std::size_t f) { return filters[f]->sub_[k].denominator.data(); });
        }
        V speechNewest = speech[kHistory - 1];
        V impulseNewest[kSubframes]{};
        for (std::size_t n = 0; n < kSubframeSamples; ++n) {
            V* y = speech + kHistory + n;
            *y = Step<L>(lpc, excitation[n], speechNewest, y);
            if (n < kImpulse) {
                for (std::size_t k = 0; k < kSubframes; ++k) {
                    V* h = impulse[k] + kHistory + n;
                    *h = Step<L>(denominator[k], *h, impulseNewest[k], h);
                }
            }
            if (previous) finishShortTermStep(n);
        }
        for (std::size_t k = 0; k < kSubframes; ++k) {
            for (std::size_t n = kHistory; n < kHistory + kImpulse; ++n)
                for (std::size_t f = 0; f < L; ++f) impulses[f][k][n] = impulse[k][n][f];
        }
        for (std::size_t f = 0; f < L; ++f) filters[f]->SetTilts(impulses[f]);
        scatterSpeech(0);
        if (previous) finishMiddle();
        for (std::size_t f = 0; f < L; ++f) filters[f]->AnalyseSubframe(0, speechOf(f, 0), work[f].lags[0]);

        // Subframe 2's synthesis beside subframe 1's short-term post-filter
        // and the rest of the previous frame's finish.
        decodeExcitation(1);
        gatherCoefficients(denominator[0], [&](std::size_t f) { return filters[f]->sub_[0].denominator.data(); });
        gatherSubframe(shortTermInput, [&](std::size_t f) { return filters[f]->sub_[0].shortTermInput.data(); });
        V energy{};
        V shortTermNewest = shortTerm[kHistory - 1];
        for (std::size_t n = 0; n < kSubframeSamples; ++n) {
            V* y = speech + kHistory + kSubframeSamples + n;
            *y = Step<L>(lpc, excitation[n], speechNewest, y);
            V* s = shortTerm + kHistory + n;
            *s = Step<L>(denominator[0], shortTermInput[n], shortTermNewest, s);
            energy += *s * *s;
            if (previous) finishTailStep(n);
        }
        scatterSpeech(1);
        for (std::size_t f = 0; f < L; ++f) filters[f]->sub_[0].outputEnergy = energy[f];
        if (previous) endFinish(i - 1);
        for (std::size_t f = 0; f < L; ++f) {
            filters[f]->AnalyseSubframe(1, speechOf(f, 1), work[f].lags[1]);
            decoders[f]->ShiftHistories();
        }
        std::copy(speech + kFrameSamples, speech + kFrameSamples + kHistory, speech);
    }

    // The last frame's finish.
    startFinish();
    for (std::size_t n = 0; n < kSubframeSamples; ++n) finishShortTermStep(n);
    finishMiddle();
    for (std::size_t n = 0; n < kSubframeSamples; ++n) finishTailStep(n);
    endFinish(count - 1);

    for (std::size_t f = 0; f < L; ++f) {
        for (std::size_t i = 0; i < kHistory; ++i) filters[f]->shortTerm_[i] = shortTerm[i][f];
        filters[f]->highPass_.SetMemory({highPass.x1[f], highPass.x2[f], highPass.y1[f], highPass.y2[f]});
    }
}

template void DecoderLanes::DecodeRuns<2>(const std::array<DecoderState*, 2>&,
                                          const std::array<DecoderState::FrameRun, 2>&, std::size_t);
template void DecoderLanes::DecodeRuns<4>(const std::array<DecoderState*, 4>&,
                                          const std::array<DecoderState::FrameRun, 4>&, std::size_t);

} // namespace corvane::g729a
