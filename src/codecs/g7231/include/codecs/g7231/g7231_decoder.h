// G.723.1 decoder (both rates, with the Annex A silence decoding) in the
// ITU-T fixed-point arithmetic with the post-filter on: its output is sample
// for sample that of the ITU-T reference decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "codecs/frame_run.h"

namespace corvane::g7231 {

inline constexpr std::size_t kSlotBytes = 20;     // one frame slot of a recording
inline constexpr std::size_t kFrameSamples = 240; // 30 ms at 8000 Hz
inline constexpr std::size_t kLargestFrameBytes = 24; // a 6.3 kbit/s frame

// The length of a packed frame by the type in the two low bits of its first
// byte (ITU-T G.723.1 and its Annex A): 24 bytes at 6.3 kbit/s, 20 at
// 5.3 kbit/s, 4 for a silence description, 1 for an untransmitted frame.
constexpr std::size_t PackedFrameBytes(std::uint8_t firstByte) {
    constexpr std::size_t kBytes[4] = {24, 20, 4, 1};
    return kBytes[firstByte & 3u];
}

class DecoderState;

// One decoder holds the whole history of one stream; decoders are
// independent of each other and may run on different threads. Copies are
// independent decoders with the same history.
class G7231Decoder {
public:
    G7231Decoder();
    ~G7231Decoder();
    G7231Decoder(const G7231Decoder& other);
    G7231Decoder& operator=(const G7231Decoder& other);
    G7231Decoder(G7231Decoder&&) noexcept;
    G7231Decoder& operator=(G7231Decoder&&) noexcept;

    // Restores the initial state of a stream.
    void Reset();

    // Decodes one frame from its 20-byte slot into 240 samples (a 6.3 kbit/s
    // frame's last four bytes, which the slot cannot hold, read as zero).
    // With `erased` set the frame is concealed as lost and its bits are not
    // read; a frame with an invalid code is concealed the same way.
    void DecodeFrame(std::span<const std::uint8_t, kSlotBytes> frame, std::span<std::int16_t, kFrameSamples> pcm,
                     bool erased);

    // Decodes one whole packed frame, all PackedFrameBytes(frame[0]) bytes of
    // it (a 6.3 kbit/s frame with its last four bytes too), into 240 samples;
    // bytes after it are not read. `frame` must hold at least that many.
    void DecodePackedFrame(std::span<const std::uint8_t> frame, std::span<std::int16_t, kFrameSamples> pcm);

    // Consecutive frames of one stream, each in its kSlotBytes slot and
    // kFrameSamples samples.
    using FrameRun = codecs::FrameRun;

    // Decodes a run of consecutive frames: the samples and the state
    // afterwards are exactly those of one DecodeFrame call per frame, but the
    // recursive filters of each subframe (the LPC synthesis, the formant
    // post-filter's poles, the gain scaling's smoothing) run side by side
    // with those of its neighbours, in the lanes of a vector: faster than
    // DecodeFrame. With an empty `erased` no frame is erased.
    void DecodeFrames(std::span<const std::uint8_t> slots, std::span<std::int16_t> pcm,
                      std::span<const bool> erased = {});

    // DecodeFrames on several decoders (one run each, decoders[i] with
    // runs[i]), in groups of up to four whose recursive filters share the
    // lanes of one vector: each decoder's samples and state are those of
    // decoding its run alone. A decoder that stands in a group twice decodes
    // its runs frame by frame in turn (frame i of the first, then frame i of
    // the second). The most frames per second of a core.
    static void DecodeFrameGroup(std::span<G7231Decoder* const> decoders, std::span<const FrameRun> runs);

private:
    std::unique_ptr<DecoderState> state_;
};

} // namespace corvane::g7231
