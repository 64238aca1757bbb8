// Block routines of one block, or the whole frames of a last partial block,
// decoded apart from any other recording: what the lockstep rounds of
// convert/input/block.h must give, block by block. The tests' oracle: the
// program never calls them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/input/block.h"

namespace corvane::convert {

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

} // namespace corvane::convert
