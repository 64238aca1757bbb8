// Two G.729A decoders side by side, frame by frame or by runs, for the
// decoder's own tests and benchmark (corvane_g729a_internals). Programs
// call G729Decoder::DecodeFrameGroup, whose group of two decoders is
// DecodeFramePairs.
#pragma once

#include <cstdint>
#include <span>

#include "codecs/g729a/g729_decoder.h"

namespace corvane::g729a {

struct DecoderPairs {
    // One frame of DecodeFrame's arguments.
    struct FrameSlot {
        std::span<const std::uint8_t, kFrameBytes> frame;
        std::span<std::int16_t, kFrameSamples> pcm;
        bool erased = false;
    };
    using FrameRun = G729Decoder::FrameRun;

    // Decodes a frame on each of two decoders (say the two channels of a
    // call) with their work interleaved, so that each one's recursive
    // filters run while the other's wait: more frames per second than two
    // DecodeFrame calls. Each decoder's samples, state and diagnostics are
    // exactly those of its own DecodeFrame call (`first`'s hook is called
    // before `second`'s); the same decoder twice decodes its two frames in
    // turn.
    static void DecodeFramePair(G729Decoder& first, const FrameSlot& firstFrame, G729Decoder& second,
                                const FrameSlot& secondFrame);

    // DecodeFrames on two decoders at once, their recursive filters side by
    // side in the two lanes of a vector: frame i of each run, `first`'s hook
    // called before `second`'s. Each decoder's samples, state and
    // diagnostics are those of decoding its run alone. The longer run's
    // remaining frames are decoded after the common part. The same decoder
    // twice decodes frame i of the first run, then frame i of the second,
    // and so on, as DecodeFramePair does.
    static void DecodeFramePairs(G729Decoder& first, const FrameRun& firstRun, G729Decoder& second,
                                 const FrameRun& secondRun);
};

} // namespace corvane::g729a
