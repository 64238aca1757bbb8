#include "g711.h"

namespace corvane::convert {

namespace {

std::int16_t SampleAt(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

// Codes are written in increasing order and code i lands at byte i, never
// beyond byte 2i that holds the sample still to be read, so the encoding
// works in place.
template <std::uint8_t (*Code)(std::int16_t)>
std::size_t EncodeBlock(const std::uint8_t* source, std::size_t byteCount, std::uint8_t* destination) {
    const std::size_t count = byteCount / 2;
    for (std::size_t i = 0; i < count; ++i) destination[i] = Code(SampleAt(source + 2 * i));
    return count;
}

} // namespace

// G.711 A-law: 13-bit magnitude, segment found by shifts (negative samples by
// their one's complement).
std::uint8_t ALawCode(std::int16_t sample) {
    unsigned s = 0x80;
    int m = sample;
    if (m < 0) {
        s = 0x00;
        m = ~m;
    }
    m >>= 4;
    if (m >= 32) {
        if (m >= 256) {
            m >>= 4;
            s += 0x40;
        }
        if (m >= 64) {
            m >>= 2;
            s += 0x20;
        }
        if (m >= 32) {
            m >>= 1;
            s += 0x10;
        }
    }
    return static_cast<std::uint8_t>(((static_cast<unsigned>(m) + s) & 0xFF) ^ 0x55);
}

// G.711 µ-law: biased 14-bit magnitude, segment found by shifts.
std::uint8_t MuLawCode(std::int16_t sample) {
    unsigned t = 0xEF;
    int m = sample;
    if (m < 0) {
        t = 0x6F;
        m = ~m;
    }
    m += 0x84;
    if (m > 0x7F00) m = 0x7F00;
    m >>= 3;
    if (m >= 256) {
        m >>= 4;
        t ^= 0x40;
    }
    if (m >= 64) {
        m >>= 2;
        t ^= 0x20;
    }
    if (m >= 32) {
        m >>= 1;
        t ^= 0x10;
    }
    return static_cast<std::uint8_t>((static_cast<unsigned>(m) & 0xFF) ^ t);
}

std::size_t EncodeALaw(const std::uint8_t* source, std::size_t byteCount, std::uint8_t* destination) {
    return EncodeBlock<ALawCode>(source, byteCount, destination);
}

std::size_t EncodeMuLaw(const std::uint8_t* source, std::size_t byteCount, std::uint8_t* destination) {
    return EncodeBlock<MuLawCode>(source, byteCount, destination);
}

} // namespace corvane::convert
