// The levels of each channel of a recording, measured while it is decoded:
// peak and RMS, clipped samples, and the share of its 10 ms frames that
// hold speech. A channel without speech over a call of some length is
// silent (the recorder lost that side); a channel clipped in more than a
// small share of its samples is clipping.
//
// Speech threshold: a 10 ms frame holds speech when its RMS is above
// -45 dBFS. Telephone speech sits at an active level of about -26 dBFS
// (ITU-T P.56 measures, and G.711 networks are planned around -20 to
// -30 dBm0 talkers); quiet talkers and the far end of a long line still
// reach -40 dBFS in their voiced frames. Line and idle-channel noise, and
// the comfort noise of G.729 Annex B and G.723.1 Annex A, lie below -55
// dBFS. -45 dBFS sits between the two, 10 dB clear of each. G.723.1
// frames that carry no speech (SID frames and untransmitted ones) count as
// silence whatever their comfort noise measures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/report.h"

namespace corvane::convert {

inline constexpr double kSpeechThresholdDbfs = -45.0;
// The level reported for digital silence.
inline constexpr double kSilentDbfs = -120.0;
// A call shorter than this says nothing of a silent side.
inline constexpr double kShortestCallSeconds = 5.0;
// Below this share of speech frames a channel holds no speech (a click or
// a cough is not a side of a call).
inline constexpr double kSilentSpeechShare = 0.005;
// Above this share of clipped samples a channel is clipping.
inline constexpr double kClippingShare = 0.001;

class ChannelLevelMeter {
public:
    // For audio at `rate` samples per second (10 ms frames of rate / 100).
    explicit ChannelLevelMeter(std::uint32_t rate);

    // The channel's next samples; with `speech` false they count as silence
    // in the speech share (their level counts all the same).
    void Add(std::span<const std::int16_t> samples, bool speech = true);
    // Every `stride`th sample from `first` on (one channel of interleaved ones).
    void AddInterleaved(std::span<const std::int16_t> samples, std::size_t first, std::size_t stride,
                        bool speech = true);

    // The figures so far (a last partial 10 ms frame counts as a frame).
    ChannelLevels Figures() const;

private:
    // Samples that lie within the 10 ms frame under way, every `stride`th.
    void TakePiece(const std::int16_t* samples, std::size_t count, std::size_t stride, bool speech);
    void EndFrame();

    std::size_t frameSamples_;
    double sumSquares_ = 0;
    std::int32_t peak_ = 0;
    std::uint64_t clipped_ = 0;
    std::uint64_t samples_ = 0;
    // The 10 ms frame under way (its squares summed exactly).
    std::uint64_t frameSquares_ = 0;
    std::size_t frameFill_ = 0;
    bool frameSpeech_ = true;
    std::uint64_t frames_ = 0;
    std::uint64_t speechFrames_ = 0;
};

// The levels of every channel and the flags they raise, for a recording at
// `rate` samples per second.
RecordingLevels LevelsOf(std::span<const ChannelLevelMeter> meters, std::uint32_t rate);

} // namespace corvane::convert
