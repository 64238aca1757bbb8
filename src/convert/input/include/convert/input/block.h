// Block decoding as the program does it: the blocks of a group of
// recordings decoded in rounds (the tests hold it to block_routines.h under
// tests/, which decodes one block apart). One block holds 100 bytes of
// compressed speech per channel (10 G.729A frames of 10 bytes or 5 G.723.1
// frames of 20 bytes); in a two-channel block the two channels' frames
// alternate, even positions belonging to the first (left) channel.
//
// Each channel has a decoder of its own, so each channel decodes exactly as
// its frames would alone. Two channels come out interleaved (left, right, ...)
// or mixed into one: (left + right) / 2, summed in 32 bits and rounded toward
// zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"

namespace corvane::convert {

inline constexpr std::size_t kChannelBlockBytes = 100;
inline constexpr std::size_t kG729BlockSamples = 800;  // per channel
inline constexpr std::size_t kG7231BlockSamples = 1200; // per channel
inline constexpr std::size_t kLargestBlockSamples = 2 * kG7231BlockSamples;

// One channel's frames (at most 100 bytes), taken out of a block.
using ChannelFrames = std::array<std::uint8_t, kChannelBlockBytes>;

// True when `bytes` is a positive whole number of `unit`s, at most `most`.
constexpr bool WholeUnits(std::size_t bytes, std::size_t unit, std::size_t most) {
    return bytes > 0 && bytes <= most && bytes % unit == 0;
}

// Splits two channels' frames: even positions to the first channel, odd
// positions to the second, keeping their order.
void SplitChannels(std::span<const std::uint8_t> block, std::size_t frameBytes, ChannelFrames& first,
                   ChannelFrames& second);

// Writes two channels' samples to `output`, interleaved or mixed, and
// returns their byte count (`output` must have room for them).
std::size_t JoinChannels(std::span<const std::int16_t> first, std::span<const std::int16_t> second,
                         std::span<std::int16_t> output, bool mix);

// A block taken apart so that it can be decoded together with other blocks:
// each channel's frames become a run of that channel's decoder, decoded into
// the channel's samples by a BlockRound, and JoinBlock puts the channels
// together as the routines above do.
struct BlockRuns {
    std::uint16_t channels = 0;
    std::size_t framesPerChannel = 0;
    std::size_t frameBytes = 0;
    std::size_t frameSamples = 0;
    std::array<std::array<std::uint8_t, kChannelBlockBytes>, 2> frames{};
    std::array<std::array<std::int16_t, kG7231BlockSamples>, 2> pcm{};

    std::span<const std::uint8_t> Frames(unsigned channel) const;
    std::span<std::int16_t> Pcm(unsigned channel);
};

// The blocks of one round of a group of recordings, their channels decoded
// side by side: the G.729A ones by G729Decoder::DecodeFrameGroup, the
// G.723.1 ones by G7231Decoder::DecodeFrameGroup. Each channel's samples are
// those of decoding it alone.
class BlockRound {
public:
    // Room for `blocks` blocks of two channels.
    explicit BlockRound(std::size_t blocks);

    // Forgets the blocks added.
    void Clear();
    // Takes `block` apart into `runs` and adds its channels, each with its
    // decoder (decoders[channel]). False (nothing added, no frames in
    // `runs`) when `block` is not a positive whole number of frames (of
    // frame pairs for two channels) of at most one block, or `channels` is
    // neither 1 nor 2. `runs` must stay in place until Decode.
    bool Add(std::span<const std::uint8_t> block, std::uint16_t channels, std::span<g729a::G729Decoder, 2> decoders,
             BlockRuns& runs);
    bool Add(std::span<const std::uint8_t> block, std::uint16_t channels, std::span<g7231::G7231Decoder, 2> decoders,
             BlockRuns& runs);
    // Decodes every block added into its runs.
    void Decode();

private:
    std::vector<g729a::G729Decoder*> g729Decoders_;
    std::vector<g729a::G729Decoder::FrameRun> g729Runs_;
    std::vector<g7231::G7231Decoder*> g7231Decoders_;
    std::vector<g7231::G7231Decoder::FrameRun> g7231Runs_;
};

// Writes the decoded block's samples to the start of `output` (interleaved
// or mixed, as DecodeStereoG729Frames writes them) and returns their byte
// count; 0 when `output` is too small or the block had no frames.
std::size_t JoinBlock(const BlockRuns& runs, std::span<std::int16_t> output, bool mix);

// The mixed sample of a left and a right sample.
constexpr std::int16_t MixSamples(std::int16_t left, std::int16_t right) {
    return static_cast<std::int16_t>((std::int32_t{left} + std::int32_t{right}) / 2);
}

} // namespace corvane::convert
