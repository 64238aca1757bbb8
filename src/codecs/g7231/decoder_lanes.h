// Runs of frames of one to four decoders with their recursive filters in the
// lanes of vectors.
#pragma once

#include <array>
#include <cstddef>

#include "decoder_state.h"

namespace corvane::g7231 {

class DecoderLanes {
public:
    // DecoderState::DecodeRuns for N = 1 to 4 distinct decoders with their
    // direct sums on, over the first `count` frames of each run. Every
    // lane makes exactly the arithmetic of the decoder's own filters, so
    // each decoder's samples and state are those of decoding its run frame
    // by frame. The lanes use AVX2 when every decoder's path is AVX2.
    template <std::size_t N>
    static void DecodeRuns(const std::array<DecoderState*, N>& decoders,
                           const std::array<DecoderState::FrameRun, N>& runs, std::size_t count);

private:
    template <std::size_t N>
    [[gnu::always_inline]] static inline void Decode(const std::array<DecoderState*, N>& decoders,
                                                     const std::array<DecoderState::FrameRun, N>& runs,
                                                     std::size_t count);
    template <std::size_t N>
    static void DecodeBaseline(const std::array<DecoderState*, N>& decoders,
                               const std::array<DecoderState::FrameRun, N>& runs, std::size_t count);
    template <std::size_t N>
    static void DecodeAvx2(const std::array<DecoderState*, N>& decoders,
                           const std::array<DecoderState::FrameRun, N>& runs, std::size_t count);
};

} // namespace corvane::g7231
