// G.729 Annex A decoder, floating-point form (ITU-T G.729 clause 4 with the
// Annex A simplifications): its output is sample for sample that of the
// ITU-T G.729 Annex C floating-point reference decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "codecs/frame_run.h"

namespace corvane::g729a {

inline constexpr std::size_t kFrameBytes = 10;   // one packed frame
inline constexpr std::size_t kFrameSamples = 80; // 10 ms at 8000 Hz

// Receives the decoder's diagnostic texts, kLspLowWarning and
// kLspHighWarning, each time the LSP stability clamps act (at most one of
// each per frame, never for a bad frame).
using DiagnosticHook = std::function<void(std::string_view)>;

inline constexpr std::string_view kLspLowWarning = "warning LSP Low \n";
inline constexpr std::string_view kLspHighWarning = "warning LSP High \n";

class DecoderState;

// One decoder holds the whole history of one stream; decoders are
// independent of each other and may run on different threads. Copies are
// independent decoders with the same history.
class G729Decoder {
public:
    G729Decoder();
    ~G729Decoder();
    G729Decoder(const G729Decoder& other);
    G729Decoder& operator=(const G729Decoder& other);
    G729Decoder(G729Decoder&&) noexcept;
    G729Decoder& operator=(G729Decoder&&) noexcept;

    // Restores the initial state of a stream. The diagnostic hook is kept.
    void Reset();

    // Decodes one packed 10-byte frame into 80 samples. With `erased` set the
    // frame is concealed (G.729 clause 4.4) and its bits are not used.
    void DecodeFrame(std::span<const std::uint8_t, kFrameBytes> frame, std::span<std::int16_t, kFrameSamples> pcm,
                     bool erased);

    // Without a hook (the default, or after an empty one) the texts are
    // dropped.
    void SetDiagnosticHook(DiagnosticHook hook);

    // One frame of DecodeFrame's arguments.
    struct FrameSlot {
        std::span<const std::uint8_t, kFrameBytes> frame;
        std::span<std::int16_t, kFrameSamples> pcm;
        bool erased = false;
    };
    // Decodes a frame on each of two decoders (say the two channels of a
    // call) with their work interleaved, so that each one's recursive
    // filters run while the other's wait: more frames per second than two
    // DecodeFrame calls. Each decoder's samples, state and diagnostics are
    // exactly those of its own DecodeFrame call (`first`'s hook is called
    // before `second`'s); the same decoder twice decodes its two frames in
    // turn.
    static void DecodeFramePair(G729Decoder& first, const FrameSlot& firstFrame, G729Decoder& second,
                                const FrameSlot& secondFrame);

    // Consecutive frames of one stream (kFrameBytes and kFrameSamples each).
    using FrameRun = codecs::FrameRun;

    // Decodes a run of consecutive frames: the samples, the diagnostics and
    // the state afterwards are exactly those of one DecodeFrame call per
    // frame, but each frame's post-filter finishes inside the next frame's
    // synthesis loops, so that the two frames' recursive filters run side by
    // side: faster than DecodeFrame on runs of two frames or more. With an
    // empty `erased` every frame is good.
    void DecodeFrames(std::span<const std::uint8_t> frames, std::span<std::int16_t> pcm,
                      std::span<const bool> erased = {});

    // DecodeFrames on two decoders at once, their recursive filters side by
    // side in the two lanes of a vector: frame i of each run, `first`'s hook
    // called before `second`'s. Each decoder's samples, state and
    // diagnostics are those of decoding its run alone. The longer run's
    // remaining frames are decoded after the common part. The same decoder
    // twice decodes frame i of the first run, then frame i of the second,
    // and so on, as DecodeFramePair does.
    static void DecodeFramePairs(G729Decoder& first, const FrameRun& firstRun, G729Decoder& second,
                                 const FrameRun& secondRun);

    // DecodeFrames on several distinct decoders (one run each, decoders[i]
    // with runs[i]), in groups of four whose recursive filters run in the
    // four lanes of a vector (a last group of three interleaved, of two as
    // DecodeFramePairs): each decoder's samples, state and diagnostics are
    // those of decoding its run alone. The most frames per second of a core.
    static void DecodeFrameGroup(std::span<G729Decoder* const> decoders, std::span<const FrameRun> runs);

private:
    std::unique_ptr<DecoderState> state_;
};

} // namespace corvane::g729a
