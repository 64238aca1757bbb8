// The state and the stages of the G.723.1 decoder (both rates) with the
// Annex A comfort-noise decoder, in the ITU-T fixed-point arithmetic with the
// post-filter on. One object holds all the state of one stream; objects share
// nothing writable. G7231Decoder (g7231_decoder.h) is its public face; the
// codec's own tests, benchmarks and fuzz target use this class directly.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "basic_operators.h"
#include "exact_sums.h"
#include "codecs/g7231/g7231_decoder.h"
#include "codecs/simd_path.h"

namespace corvane::g7231 {

class DecoderState {
public:
    using FrameRun = G7231Decoder::FrameRun;

    static constexpr std::int32_t kRate63 = 0;
    static constexpr std::int32_t kRate53 = 1;

    DecoderState() { Reset(); }

    // Restores the initial state of a stream.
    void Reset();

    // G7231Decoder::DecodeFrame and DecodePackedFrame: one packed frame (read
    // from the bytes given, its 20-byte slot or the whole frame) into 240
    // samples; `erased` decodes it as a lost frame.
    void DecodeFrame(std::span<const std::uint8_t> frame, std::span<std::int16_t, kFrameSamples> output,
                     bool erased);

    // DecodeFrames (N = 1) and DecodeFrameGroup's groups (N up to 4): a run
    // per decoder, each decoder's samples and state those of DecodeFrame on
    // each of its frames. A decoder that stands in the group twice, or one
    // whose direct sums are off, decodes frame by frame.
    template <std::size_t N>
    static void DecodeRuns(const std::array<DecoderState*, N>& decoders, const std::array<FrameRun, N>& runs);

    // The Annex A SID gain: decoding of a 6-bit index, and quantisation of an
    // energy estimate to an index. They change no decoder state.
    std::int16_t DecodeSidGain(std::int16_t index);
    std::int16_t QuantizeSidGain(std::int32_t estimate);

    // The conversion of an LSP vector (ten values) to the LPC filter, in
    // place, as the fixed-point description writes it, and of the four
    // subframes' vectors of a frame at once (the saturating operators in
    // the four lanes of a vector, subframe s in lane s; the same values).
    static void LspToLpc(std::int16_t* lsp);
    static void LspToLpcSubframes(std::span<std::int16_t, 40> lsp);

    // Chains of saturating multiply-accumulates that a run-time bound shows
    // cannot saturate are summed directly, and the four subframes' LSP to
    // LPC conversions run side by side in vector lanes (the default).
    // Turned off, those chains and conversions run through the scalar
    // operators; the samples are the same either way.
    void EnableDirectSums(bool enabled) { directSums_ = enabled; }

    // The instructions of the vector loops: the processor's best by default,
    // the baseline (SSE2) when forced, AVX2 only where the processor runs it.
    // The samples are the same either way.
    void SetSimdPath(codecs::SimdPath path) { simdPath_ = codecs::SupportedSimdPath(path); }
    codecs::SimdPath ActiveSimdPath() const { return simdPath_; }

    // Read-only views of the state, for tests and diagnostics.
    std::int32_t WorkingRate() const { return workingRate_; }
    std::int16_t ErasureCount() const { return erasureCount_; }
    std::span<const std::int16_t> ExcitationHistory() const { return previousExcitation_; }

private:
    static constexpr int kSubframes = 4;
    static constexpr int kSubframeLength = 60;
    static constexpr int kLpcOrder = 10;
    static constexpr int kPitchMax = 145; // longest pitch lag, length of the excitation history
    static constexpr int kExcitationLength = kPitchMax + static_cast<int>(kFrameSamples);
    static constexpr std::int16_t kNoiseSeedStart = 12345;

    // Frame type after unpacking (the Annex A numbering).
    enum FrameType : std::int16_t { kUntransmitted = 0, kActive = 1, kSid = 2 };

    struct SubframeParams {
        std::int16_t lagOffset = 0;    // 0..3
        std::int16_t adaptiveGain = 0; // row of the adaptive-codebook gain table
        std::int16_t fixedGain = 0;    // 0..23; SID gain index in a SID frame's subframe 0
        std::int16_t grid = 0;
        std::int16_t pulseTrain = 0;   // 6.3 kbit/s only
        std::int16_t signs = 0;
        std::int32_t positions = 0;
    };

    struct FrameParams {
        bool erased = false;
        std::int32_t lspIndex = 0;
        std::array<std::int16_t, 2> lag{};
        std::array<SubframeParams, kSubframes> sub{};
    };

    struct PitchPostFilterParams {
        std::int16_t lagIndex = 0; // < 0 backward, > 0 forward, 0 none
        std::int16_t gain = 0;
        std::int16_t scalingGain = 32767;
    };

    using Lsp = std::array<std::int16_t, kLpcOrder>;
    using LpcSet = std::array<std::int16_t, kSubframes * kLpcOrder>;
    using ExcitationBuffer = std::array<std::int16_t, kExcitationLength>;
    using FrameBuffer = std::array<std::int16_t, kFrameSamples>;
    using SubframeBuffer = std::array<std::int16_t, kSubframeLength>;

    // The formant post-filter of one subframe as far as its recursion: its
    // zero and pole filters, the memory and input of the zeros, and, where
    // no chain of the zeros can saturate, the zeros' part of each output.
    struct FormantFilter {
        static constexpr int kTaps = 16; // the zeros padded with six zero taps
        std::array<std::int16_t, kTaps> zero{};   // history order (oldest sample first)
        std::array<std::int16_t, kLpcOrder> pole{}; // coefficient order
        // The zero memory (oldest first) and then the subframe, so that
        // inputs[i .. i + 15] is the zeros' history for sample i.
        std::array<std::int16_t, kTaps + kSubframeLength> inputs{};
        std::array<std::int32_t, kSubframeLength> zeroPart{}; // when zeroExact
        bool zeroExact = false;
        std::int64_t zeroBound = 0; // 2 * sum |zero| * max |input|
        std::int32_t poleSum = 0;   // sum |pole|
        std::int16_t tilt = 0;
        std::int32_t energyBefore = 0; // for the gain scaling
    };

    // decoder_lanes.cpp: DecodeRuns for N = 1 to 4 distinct decoders with
    // their direct sums on, over the first `count` frames of each run, the
    // recursive filters of the decoders' subframes in vector lanes. Every
    // lane makes exactly the arithmetic of the decoder's own filters, so
    // each decoder's samples and state are those of decoding its run frame
    // by frame. The lanes use AVX2 when every decoder's path is AVX2.
    template <std::size_t N>
    static void DecodeInLanes(const std::array<DecoderState*, N>& decoders, const std::array<FrameRun, N>& runs,
                              std::size_t count);

    // g7231_decoder.cpp: unpacking, the active frame, the LPC synthesis.
    FrameType Unpack(std::span<const std::uint8_t> frame, FrameParams& params);
    // Everything of a frame up to its LPC synthesis: the excitation (pitch
    // post-filtered, or comfort noise) and the four subframes' LPC filters.
    // Moves on every part of the state but the synthesis, formant
    // post-filter and gain scaling memories.
    void StartFrame(std::span<const std::uint8_t> frame, bool erased, FrameBuffer& excitation,
                    LpcSet& lpc);
    void DecodeActiveFrame(const FrameParams& params, FrameBuffer& out, LpcSet& lpc);
    void Synthesize(std::int16_t* subframe, const std::int16_t* lpc);
    // Synthesize with each sample that a bound shows cannot saturate summed
    // directly, any other by SynthesisChain.
    void SynthesizeDirect(std::int16_t* subframe, const std::int16_t* lpc);
    // Largest max |memory or output| under which the synthesis of `x`
    // through `lpc` (or the formant poles of `filter`) cannot saturate:
    // the recursion's plain sums are then its saturating chains. Negative
    // when no output may be summed directly.
    std::int32_t SynthesisLimit(const std::int16_t* x, const std::int16_t* lpc) const;
    static std::int32_t PoleLimit(const std::int16_t* x, const FormantFilter& filter);
    // Sample n of the recursions as the saturating chains: `x` its input,
    // newest[-j] the output y[n-1-j] (and for the poles inputs[0 .. 15] the
    // zeros' history of sample n). The synthesis gives its output, the poles
    // their accumulator.
    static std::int16_t SynthesisChain(std::int16_t x, const std::int16_t* lpc, const std::int16_t* newest);
    static std::int32_t PoleChain(std::int16_t x, const FormantFilter& filter, const std::int16_t* inputs,
                                  const std::int16_t* newest);

    // lsp.cpp
    void DecodeLsp(Lsp& lsp, Lsp& previous, std::int32_t index, bool erased);
    void InterpolateLsp(LpcSet& lpc, const Lsp& current, const Lsp& previous);
    // The four subframes' LSPs in `lpc` to their LPC filters, in place: by
    // LspToLpc one after the other, or side by side by LspToLpcSubframes.
    void LspToLpcFrame(LpcSet& lpc);

    // excitation.cpp
    void FixedCodebook(std::int16_t* out, const SubframeParams& sub, std::int16_t lag, int subframe);
    // Reads history[0 .. end - 1]: the excitation before the subframe ends at `end`.
    void AdaptiveCodebook(std::int16_t* out, const std::int16_t* history, int end, std::int16_t lag,
                          std::int16_t lagOffset, std::int16_t gainIndex);
    // AdaptiveCodebook by plain sums, formed for all samples together, when
    // a bound shows that no chain can saturate; false, with nothing
    // written, when it cannot show it.
    bool AdaptiveCodebookDirect(std::int16_t* out, const std::int16_t* history, int end, std::int16_t lag,
                                std::int16_t lagOffset, std::int16_t gainIndex);
    // The adaptive codebook's five taps: from the 85-row gain table at
    // 6.3 kbit/s for lags below 58, else from the 170-row one.
    const std::int16_t* AdaptiveTaps(std::int16_t lag, std::int16_t gainIndex) const;
    std::int16_t VoicingAnalysis(ExcitationBuffer& buffer, std::int16_t lag);
    // Sums of squares of the voicing analysis's target window and of its
    // windows at lags lag - 3 .. lag + 3, exact.
    struct VoicingEnergies {
        std::int64_t target;
        std::array<std::int64_t, 7> lags;
    };
    // The largest positive correlation of the target window with the
    // windows at lags lag - 3 .. lag + 3 (the first lag reaching it), or
    // `lag` and 0 when none is positive.
    struct VoicingPeak {
        std::int16_t lag;
        std::int32_t correlation;
    };
    VoicingPeak BestCorrelation(const std::int16_t* target, std::int16_t lag, const VoicingEnergies& energies);
    // BestCorrelation with each correlation that the energies show cannot
    // saturate summed directly, any other by VoicingCorrelation.
    VoicingPeak BestCorrelationDirect(const std::int16_t* target, std::int16_t lag, const VoicingEnergies& energies);
    // The saturating chain of the correlation of the target window with the
    // window `d` samples earlier.
    static std::int32_t VoicingCorrelation(const std::int16_t* target, int d);
    void ConcealErasure(FrameBuffer& out, ExcitationBuffer& buffer);
    std::int16_t Normalize(std::int16_t* v, int length);
    static std::int16_t NextRandom(std::int16_t& seed);
    std::int16_t Random(std::int16_t n, std::int16_t& seed);
    static std::int16_t SquareRoot(std::int32_t v) { return exact::SquareRoot(v); }

    // comfort_noise.cpp
    void DecodeComfortNoise(FrameType type, const FrameParams& params, FrameBuffer& out, LpcSet& lpc);
    std::int16_t QuantizeEnergyEstimate();
    void RandomExcitation(FrameBuffer& out);

    // post_filter.cpp
    PitchPostFilterParams SearchPitchPostFilter(const ExcitationBuffer& buffer, std::int16_t lag,
                                                int subframe);
    void PitchPostFilter(FrameBuffer& out, const ExcitationBuffer& buffer,
                         const PitchPostFilterParams& params, int subframe);
    std::int32_t FormantPostFilter(std::int16_t* subframe, const std::int16_t* lpc);
    // FormantPostFilter with each sample that a bound shows cannot saturate
    // summed directly, any other by PoleChain.
    std::int32_t FormantPostFilterDirect(std::int16_t* subframe, const std::int16_t* lpc);
    // The formant post-filter up to its recursion; moves the reflection
    // memory and the zero memory on.
    void PrepareFormant(const std::int16_t* subframe, const std::int16_t* lpc, FormantFilter& filter);
    // After PrepareFormant, for the direct sums: the bounds of `filter`
    // (zeroBound, poleSum) and, where the zeros' chains cannot saturate,
    // their part of each output (zeroPart, zeroExact).
    void SumFormantZeros(FormantFilter& filter) const;
    // A post-filtered sample from the poles' accumulator of the sample and
    // the poles' output before it (the tilt compensation added).
    static std::int16_t FormantOutput(std::int32_t acc, std::int16_t previous, std::int16_t tilt) {
        const std::int64_t shifted = std::clamp<std::int64_t>(std::int64_t{acc} * 4, kMin32, kMax32);
        return exact::RoundSaturated(shifted + 2 * std::int32_t{previous} * tilt);
    }
    // FormantOutput of a subframe: previous[n] is the poles' output before
    // sample n. Where |acc| < 2^29, 4 acc needs no saturation and half of
    // 4 acc + 2 previous tilt (|tilt| <= 2^14) fits 32 bits: the rounding is
    // (2 acc + previous tilt + 2^14) >> 15 saturated, in 32-bit lanes.
    static void FormantOutputs(const std::int32_t* acc, const std::int16_t* previous, std::int16_t tilt,
                               std::int16_t* out) {
        constexpr std::int32_t kNarrow = 1 << 29;
        std::int32_t wide = 0;
        for (int n = 0; n < kSubframeLength; ++n) {
            const std::int32_t a = std::clamp(acc[n], -kNarrow, kNarrow - 1);
            wide |= a ^ acc[n];
            const std::int32_t half = 2 * a + previous[n] * std::int32_t{tilt};
            out[n] = static_cast<std::int16_t>(std::clamp((half + 16384) >> 15, -32768, 32767));
        }
        if (wide == 0) return;
        for (int n = 0; n < kSubframeLength; ++n) {
            if (acc[n] < -kNarrow || acc[n] >= kNarrow) out[n] = FormantOutput(acc[n], previous[n], tilt);
        }
    }
    void ScaleGain(std::int16_t* subframe, std::int32_t energyBefore);
    // The gain scaling: the factor that the smoothed gain moves towards,
    // from the subframe's energy before and after the post-filter; the
    // smoothed gain of each sample; the samples scaled by those gains.
    std::int16_t GainFactor(const std::int16_t* subframe, std::int32_t energyBefore);
    static std::int16_t SmoothGain(std::int32_t gain, std::int16_t factor) {
        return static_cast<std::int16_t>((15 * gain + factor + 8) >> 4);
    }
    static void ApplyGains(std::int16_t* subframe, const std::int16_t* gains) {
        // Round(LShl(LMult(sample, scale), 4)) with scale = gain * (1 + 1/16)
        // (at most 32767) is (sample * scale + 2^10) >> 11 saturated to 16
        // bits, the scale being non-negative: in 32-bit lanes.
        for (int i = 0; i < kSubframeLength; ++i) {
            const std::int32_t gain = gains[i];
            const std::int32_t scale = std::min<std::int32_t>(gain + (gain >> 4), kMax16);
            const std::int32_t p = std::int32_t{subframe[i]} * scale;
            subframe[i] = static_cast<std::int16_t>(std::clamp((p + 1024) >> 11, -32768, 32767));
        }
    }

    // Set by every active frame before anything reads it.
    std::int32_t workingRate_ = kRate63;
    bool directSums_ = true;
    codecs::SimdPath simdPath_ = codecs::BestSimdPath();

    // Decoder state.
    std::int16_t erasureCount_ = 0;
    std::int16_t interpolationGain_ = 0;
    std::int16_t interpolationLag_ = 0;
    std::int16_t concealmentSeed_ = 0;
    std::int16_t reflectionMemory_ = 0;
    std::int16_t scalingGain_ = 4096;
    Lsp previousLsp_{};
    std::array<std::int16_t, kPitchMax> previousExcitation_{};
    std::array<std::int16_t, kLpcOrder> synthesisMemory_{};
    std::array<std::int16_t, kLpcOrder> postFilterZeroMemory_{};
    std::array<std::int16_t, kLpcOrder> postFilterPoleMemory_{};

    // Comfort-noise state.
    std::int16_t noiseGain_ = 0;
    FrameType previousFrameType_ = kActive;
    Lsp sidLsp_{};
    std::int16_t sidGain_ = 0;
    std::int16_t noiseSeed_ = kNoiseSeedStart;
};

} // namespace corvane::g7231
