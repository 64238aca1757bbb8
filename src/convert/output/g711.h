// ITU-T G.711 encoders: signed 16-bit samples to 8-bit A-law or µ-law codes,
// the same codes as the G.191 reference encoders.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::convert {

// Encodes byteCount bytes of little-endian 16-bit samples into byteCount / 2
// codes. destination may be source itself (the codes then fill the first half
// of the buffer). Returns the number of codes written.
std::size_t EncodeALaw(const std::uint8_t* source, std::size_t byteCount, std::uint8_t* destination);
std::size_t EncodeMuLaw(const std::uint8_t* source, std::size_t byteCount, std::uint8_t* destination);

std::uint8_t ALawCode(std::int16_t sample);
std::uint8_t MuLawCode(std::int16_t sample);

} // namespace corvane::convert
