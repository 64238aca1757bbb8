// Block decoding: one block holds 100 bytes of compressed speech per channel
// (10 G.729A frames of 10 bytes or 5 G.723.1 frames of 20 bytes); in a
// two-channel block the two channels' frames alternate, even positions
// belonging to the first (left) channel.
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

#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"

namespace corvane::convert {

inline constexpr std::size_t kChannelBlockBytes = 100;
inline constexpr std::size_t kG729BlockSamples = 800;  // per channel
inline constexpr std::size_t kG7231BlockSamples = 1200; // per channel
inline constexpr std::size_t kLargestBlockSamples = 2 * kG7231BlockSamples;

// Each routine refuses (false, nothing decoded, byteCount untouched) an input
// that is not exactly its block size (100 bytes for one channel, 200 for
// two) or an output too small for its block; otherwise it writes the PCM
// samples to the start of `output` and stores their byte count.
bool DecodeMonoG729Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output,
                         g729a::G729Decoder& decoder, std::size_t& byteCount);
bool DecodeStereoG729Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix,
                           g729a::G729Decoder& first, g729a::G729Decoder& second, std::size_t& byteCount);
bool DecodeMonoG7231Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output,
                          g7231::G7231Decoder& decoder, std::size_t& byteCount);
bool DecodeStereoG7231Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix,
                            g7231::G7231Decoder& first, g7231::G7231Decoder& second,
                            std::size_t& byteCount);

// The whole frames of a recording's last, partial block go through the same
// decoding with fewer frames: `input` holds whole frames of one channel (a
// positive multiple of the frame size, at most 100 bytes) or, for two
// channels, whole frame pairs (first channel, second channel, ...; at most
// 200 bytes). Anything else is refused like a wrong block size.
bool DecodeMonoG729Frames(std::span<const std::uint8_t> input, std::span<std::int16_t> output,
                          g729a::G729Decoder& decoder, std::size_t& byteCount);
bool DecodeStereoG729Frames(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix,
                            g729a::G729Decoder& first, g729a::G729Decoder& second, std::size_t& byteCount);
bool DecodeMonoG7231Frames(std::span<const std::uint8_t> input, std::span<std::int16_t> output,
                           g7231::G7231Decoder& decoder, std::size_t& byteCount);
bool DecodeStereoG7231Frames(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix,
                             g7231::G7231Decoder& first, g7231::G7231Decoder& second,
                             std::size_t& byteCount);

// A G.729A block taken apart so that it can be decoded together with other
// blocks: each channel's frames become a run of that channel's decoder
// (G729Decoder::DecodeFrameGroup), decoded into the channel's samples here,
// and JoinG729Block puts the channels together as the routines above do.
struct G729BlockRuns {
    std::uint16_t channels = 0;
    std::size_t framesPerChannel = 0;
    std::array<std::array<std::uint8_t, kChannelBlockBytes>, 2> frames{};
    std::array<std::array<std::int16_t, kG729BlockSamples>, 2> pcm{};

    g729a::G729Decoder::FrameRun Run(unsigned channel);
};

// False (nothing taken) when `input` is not a positive whole number of
// frames (of frame pairs for two channels) of at most one block, or
// `channels` is neither 1 nor 2.
bool SplitG729Block(std::span<const std::uint8_t> input, std::uint16_t channels, G729BlockRuns& runs);

// Writes the decoded block's samples to the start of `output` (interleaved
// or mixed, as DecodeStereoG729Frames writes them) and returns their byte
// count; 0 when `output` is too small.
std::size_t JoinG729Block(const G729BlockRuns& runs, std::span<std::int16_t> output, bool mix);

// The mixed sample of a left and a right sample.
constexpr std::int16_t MixSamples(std::int16_t left, std::int16_t right) {
    return static_cast<std::int16_t>((std::int32_t{left} + std::int32_t{right}) / 2);
}

} // namespace corvane::convert
