// The state and the stages of the G.723.1 decoder (both rates) with the
// Annex A comfort-noise decoder, in the ITU-T fixed-point arithmetic with the
// post-filter on. One object holds all the state of one stream; objects share
// nothing writable. G7231Decoder (g7231_decoder.h) is its public face; the
// codec's own tests, benchmarks and fuzz target use this class directly.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "basic_operators.h"
#include "codecs/g7231/g7231_decoder.h"
#include "codecs/simd_path.h"

namespace corvane::g7231 {

class DecoderState {
public:
    static constexpr std::int32_t kRate63 = 0;
    static constexpr std::int32_t kRate53 = 1;

    DecoderState() { Reset(); }

    // Restores the initial state of a stream.
    void Reset();

    // G7231Decoder::DecodeFrame: one packed frame (read from its 20-byte slot
    // only) into 240 samples; `erased` decodes it as a lost frame.
    void DecodeFrame(std::span<const std::uint8_t, kSlotBytes> frame, std::span<std::int16_t, kFrameSamples> output,
                     bool erased);

    // The Annex A SID gain: decoding of a 6-bit index, and quantisation of an
    // energy estimate to an index. They change no decoder state.
    std::int16_t DecodeSidGain(std::int16_t index);
    std::int16_t QuantizeSidGain(std::int32_t estimate);

    // Chains of saturating multiply-accumulates that a run-time bound shows
    // cannot saturate are summed directly (the default). Turned off, those
    // chains run through the operators; the samples are the same either way.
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

    // g7231_decoder.cpp: unpacking, the active frame, the LPC synthesis.
    FrameType Unpack(std::span<const std::uint8_t, kSlotBytes> frame, FrameParams& params);
    void DecodeActiveFrame(const FrameParams& params, FrameBuffer& out, LpcSet& lpc);
    void Synthesize(std::int16_t* subframe, const std::int16_t* lpc);

    // lsp.cpp
    void DecodeLsp(Lsp& lsp, Lsp& previous, std::int32_t index, bool erased);
    void InterpolateLsp(LpcSet& lpc, const Lsp& current, const Lsp& previous);
    void LspToLpc(std::int16_t* lsp);

    // excitation.cpp
    void FixedCodebook(std::int16_t* out, const SubframeParams& sub, std::int16_t lag, int subframe);
    // Reads history[0 .. end - 1]: the excitation before the subframe ends at `end`.
    void AdaptiveCodebook(std::int16_t* out, const std::int16_t* history, int end, std::int16_t lag,
                          std::int16_t lagOffset, std::int16_t gainIndex);
    std::int16_t VoicingAnalysis(ExcitationBuffer& buffer, std::int16_t lag);
    void ConcealErasure(FrameBuffer& out, ExcitationBuffer& buffer);
    std::int16_t Normalize(std::int16_t* v, int length);
    static std::int16_t NextRandom(std::int16_t& seed);
    std::int16_t Random(std::int16_t n, std::int16_t& seed);
    std::int16_t SquareRoot(std::int32_t v);

    // comfort_noise.cpp
    void DecodeComfortNoise(FrameType type, const FrameParams& params, FrameBuffer& out, LpcSet& lpc);
    std::int16_t QuantizeEnergyEstimate();
    void RandomExcitation(FrameBuffer& out);

    // postfilter.cpp
    PitchPostFilterParams SearchPitchPostFilter(const ExcitationBuffer& buffer, std::int16_t lag,
                                                int subframe);
    void PitchPostFilter(FrameBuffer& out, const ExcitationBuffer& buffer,
                         const PitchPostFilterParams& params, int subframe);
    std::int32_t FormantPostFilter(std::int16_t* subframe, const std::int16_t* lpc);
    void ScaleGain(std::int16_t* subframe, std::int32_t energyBefore);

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
