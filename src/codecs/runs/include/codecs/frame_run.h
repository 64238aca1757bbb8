// A run of consecutive frames of one stream, as both decoders take it for
// their DecodeFrames and DecodeFrameGroup.
#pragma once

#include <cstdint>
#include <span>

namespace corvane::codecs {

// frames.size() divided by the codec's frame size frames (as many as pcm
// holds a frame's samples for, or as there are erasure flags, if fewer),
// their samples in pcm, and either no erasure flags (no frame erased) or one
// per frame.
struct FrameRun {
    std::span<const std::uint8_t> frames;
    std::span<std::int16_t> pcm;
    std::span<const bool> erased = {};
};

} // namespace corvane::codecs
