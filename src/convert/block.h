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

// The mixed sample of a left and a right sample.
constexpr std::int16_t MixSamples(std::int16_t left, std::int16_t right) {
    return static_cast<std::int16_t>((std::int32_t{left} + std::int32_t{right}) / 2);
}

} // namespace corvane::convert
