// Runs of frames of several decoders with their recursive filters in the
// lanes of one vector: decoder f in lane f.
#pragma once

#include <array>
#include <cstddef>

#include "decoder_state.h"

namespace corvane::g729a {

class DecoderLanes {
public:
    // DecoderState::DecodeRuns for L = 2 or 4 distinct decoders whose
    // post-filter is staged, over the first `count` frames of each run. Every
    // lane makes exactly the scalar filters' operations in their order, so
    // each decoder's samples, state and diagnostics are those of decoding
    // its run alone. The lanes use AVX2 when every decoder's path is AVX2.
    template <std::size_t L>
    static void DecodeRuns(const std::array<DecoderState*, L>& decoders,
                           const std::array<DecoderState::FrameRun, L>& runs, std::size_t count);

private:
    template <std::size_t L>
    [[gnu::always_inline]] static inline void Decode(const std::array<DecoderState*, L>& decoders,
                                                     const std::array<DecoderState::FrameRun, L>& runs,
                                                     std::size_t count);
    template <std::size_t L>
    static void DecodeBaseline(const std::array<DecoderState*, L>& decoders,
                               const std::array<DecoderState::FrameRun, L>& runs, std::size_t count);
    template <std::size_t L>
    static void DecodeAvx2(const std::array<DecoderState*, L>& decoders,
                           const std::array<DecoderState::FrameRun, L>& runs, std::size_t count);
};

} // namespace corvane::g729a
