#include "codecs/g729a/g729_decoder.h"

#include <algorithm>
#include <cstdio>

namespace corvane::g729a {

// Placeholder until the decoder lands: silence.
G729Decoder::G729Decoder() { Reset(); }

void G729Decoder::Reset() {}

void G729Decoder::DecodeFrame(std::span<const std::uint8_t, kFrameBytes>,
                              std::span<std::int16_t, kFrameSamples> pcm, bool) {
    std::fill(pcm.begin(), pcm.end(), std::int16_t{0});
}

void G729Decoder::SetDiagnosticHook(DiagnosticHook hook) { hook_ = std::move(hook); }

} // namespace corvane::g729a
