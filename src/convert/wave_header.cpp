/*
 * Lays out the 44 bytes that precede the audio in a WAV file, as RIFF, fmt and data parts at fixed
 * offsets, with numbers stored low byte first on any machine.
 */
#include "convert/wave_header.h"

#include <cstring>
#include <span>

namespace corvane::convert {

namespace {

void Put16(std::span<std::uint8_t> at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::span<std::uint8_t> at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The array's fifth char is the terminating null, which is not copied.
void PutTag(std::span<std::uint8_t> at, const char (&tag)[5]) { std::memcpy(at.data(), tag, 4); }

} // namespace

std::array<std::uint8_t, kWaveHeaderBytes> WaveHeader(const WaveFormat& format, std::uint32_t dataBytes) {
    std::array<std::uint8_t, kWaveHeaderBytes> header{};
    const auto h = std::span(header);
    PutTag(h.subspan(0, 4), "RIFF");
    // Counts what follows this field, 44 - 8 = 36 header bytes plus the audio: 1000 gives 1036. A
    // dataBytes above 0xFFFFFFFF - 36 would wrap.
    Put32(h.subspan(4, 4), 36u + dataBytes);
    PutTag(h.subspan(8, 4), "WAVE");
    PutTag(h.subspan(12, 4), "fmt ");
    Put32(h.subspan(16, 4), 16);
    Put16(h.subspan(20, 2), format.formatTag);
    Put16(h.subspan(22, 2), format.channels);
    Put32(h.subspan(24, 4), format.samplesPerSecond);
    Put32(h.subspan(28, 4), format.averageBytesPerSecond);
    Put16(h.subspan(32, 2), format.blockAlign);
    Put16(h.subspan(34, 2), format.bitsPerSample);
    PutTag(h.subspan(36, 4), "data");
    Put32(h.subspan(40, 4), dataBytes);
    return header;
}

} // namespace corvane::convert
