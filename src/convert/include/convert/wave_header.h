// The 44-byte RIFF/WAVE header of an output WAV file (16-byte format chunk,
// then the data chunk's header) and the limits of what it can describe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane::convert {

// Every output is 8000 samples per second, as the decoders give them.
inline constexpr std::uint32_t kOutputSampleRate = 8000;

inline constexpr std::size_t kWaveHeaderBytes = 44;

// The format fields of the header (offsets 20 to 35).
struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t averageBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

// The 44-byte header of a WAV file with `format` and `dataBytes` of audio.
std::array<std::uint8_t, kWaveHeaderBytes> WaveHeader(const WaveFormat& format, std::uint32_t dataBytes);

// The most audio bytes a WAV file's 32-bit sizes can describe (the RIFF
// size counts 36 header bytes besides): about 4 GiB.
inline constexpr std::uint64_t kLargestWaveData = 0xFFFFFFFFull - 36;

} // namespace corvane::convert
