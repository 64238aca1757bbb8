// The state and the stages of the G.729 Annex A decoder, floating-point form
// (ITU-T G.729 clause 4 with the Annex A simplifications, as in the Annex C
// floating-point reference). G729Decoder (g729_decoder.h) is its public face;
// the codec's own tests and benchmark use this class directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "bitstream.h"
#include "filters.h"
#include "fixed_codebook.h"
#include "g729_constants.h"
#include "codecs/g729a/g729_decoder.h"
#include "decoder_pairs.h"
#include "gain_decoder.h"
#include "lsp_decoder.h"
#include "post_filter.h"

namespace corvane::g729a {

class DecoderState {
public:
    using FrameSlot = DecoderPairs::FrameSlot;
    using FrameRun = G729Decoder::FrameRun;

    DecoderState();

    // G729Decoder::Reset: every field of the decoder and its post-filter
    // back to the initial state. The diagnostic hook is kept.
    void Reset();

    // G729Decoder::DecodeFrame.
    void DecodeFrame(std::span<const std::uint8_t, kFrameBytes> frame, std::span<std::int16_t, kFrameSamples> pcm,
                     bool badFrame);

    void SetDiagnosticHook(DiagnosticHook hook) { hook_ = std::move(hook); }

    // DecoderPairs::DecodeFramePair.
    static void DecodeFramePair(DecoderState& first, const FrameSlot& firstFrame, DecoderState& second,
                                const FrameSlot& secondFrame);

    // DecodeFrames (N = 1), DecoderPairs::DecodeFramePairs (N = 2) and
    // DecodeFrameGroup's groups (N up to 4): a run per decoder, frame i of
    // decoder f after frame i of decoders 0..f-1.
    template <std::size_t N>
    static void DecodeRuns(const std::array<DecoderState*, N>& decoders, const std::array<FrameRun, N>& runs);

    // Each subframe's synthesis runs inside the post-filter's recursive loops
    // (the default), or, turned off, the whole frame is synthesised first and
    // post-filtered afterwards by G729PostFilter::ProcessFrame. The samples
    // are the same either way; the staged form is only faster.
    void EnableStagedPostFilter(bool enabled) { stagedPostFilter_ = enabled; }

    // The instructions of the filters that have an AVX2 copy: the
    // processor's best by default, the baseline (SSE2) when forced, AVX2 only
    // where the processor runs it. The samples are the same either way.
    void SetSimdPath(codecs::SimdPath path) {
        simdPath_ = codecs::SupportedSimdPath(path);
        postFilter_.SetSimdPath(path);
    }
    codecs::SimdPath ActiveSimdPath() const { return simdPath_; }

private:
    friend class DecoderLanes;

    void Report(std::string_view text) const {
        if (hook_) hook_(text);
    }
    // Pitch lag, adaptive and fixed codebooks and gains of subframe k: its 40
    // excitation samples. Returns the integer pitch lag; subframe 2's is
    // coded relative to firstLag, subframe 1's.
    // What one frame's decoding carries from stage to stage.
    struct FrameWork {
        FrameParameters parameters;
        std::array<LpCoefficients, kSubframes> lpc;
        bool badFrame = false;
        bool pitchError = false;
        std::array<int, kSubframes> lags{};
        std::array<double, kFrameSamples> output;
    };
    // Parameters, LSPs and LP filters of the frame.
    void StartFrame(std::span<const std::uint8_t, kFrameBytes> frame, bool badFrame, FrameWork& work);
    // Moves the excitation and synthesis histories on, after the frame's
    // synthesis.
    void ShiftHistories();
    // Excitation, synthesis and post-filter up to its finish
    // (G729PostFilter::FrameFinish) of the frame of each of N decoders, the
    // staged way; with kFinishPrevious, the finish of each decoder's
    // previous frame runs inside the same loops.
    template <std::size_t N, bool kFinishPrevious>
    [[gnu::always_inline]] static inline void DecodeStaged(const std::array<DecoderState*, N>& decoders,
                                                           const std::array<FrameWork*, N>& work,
                                                           std::array<G729PostFilter::FrameFinish, N>* previous);
    // The first `count` frames of each run, the N decoders distinct and staged.
    template <std::size_t N>
    static void DecodeRunsStaged(const std::array<DecoderState*, N>& decoders, const std::array<FrameRun, N>& runs,
                                 std::size_t count);
    // Its body, compiled into the baseline copy and (on x86) the AVX2 copy
    // that DecodeRunsStaged takes when every decoder's path is AVX2.
    template <std::size_t N>
    [[gnu::always_inline]] static inline void DecodeRunsStagedOn(const std::array<DecoderState*, N>& decoders,
                                                                 const std::array<FrameRun, N>& runs,
                                                                 std::size_t count);
    template <std::size_t N>
    static void DecodeRunsStagedAvx2(const std::array<DecoderState*, N>& decoders, const std::array<FrameRun, N>& runs,
                                     std::size_t count);
    int DecodeExcitation(std::size_t k, const FrameParameters& parameters, bool badFrame, bool pitchError,
                         int firstLag);
    // Sample n of subframe k through the LP synthesis filter (clause 4.1.6);
    // `newest` is the sample before it, and becomes this one.
    void SynthesizeSample(std::size_t k, std::size_t n, const LpCoefficients& a, double& newest) {
        double* out = speech_.data() + kLpOrder + k * kSubframeSamples + n;
        const double x = excitation_[kExcitationHistory + k * kSubframeSamples + n];
        *out = newest = g729a::SynthesisStep(a, x, newest, out);
    }
    // The last sample synthesised before the frame.
    double LastSynthesized() const { return speech_[kLpOrder - 1]; }

    DiagnosticHook hook_;
    bool stagedPostFilter_ = true;
    codecs::SimdPath simdPath_ = codecs::BestSimdPath();

    LspDecoder lspDecoder_;
    GainDecoder gainDecoder_;
    RandomGenerator random_;
    G729PostFilter postFilter_;

    // Past excitation, then the frame being decoded.
    std::array<double, kExcitationHistory + kFrameSamples> excitation_;
    // Last ten reconstructed samples (synthesis filter memory), then the frame.
    std::array<double, kLpOrder + kFrameSamples> speech_;
    LspVector previousLsp_; // LSPs of the previous frame, cosine domain
    double sharpening_ = 0; // pitch sharpening factor beta
    int fallbackLag_ = 0;   // integer lag used for erased frames and parity errors
};

} // namespace corvane::g729a
