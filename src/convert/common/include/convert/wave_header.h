// The RIFF/WAVE header of an output WAV file and the limits of what it can
// describe: 44 bytes (a 16-byte format chunk, then the data chunk's header),
// or, for the outputs of runs that take every WAV encoding for recordings,
// the same with a LIST chunk between the two that names this program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/settings.h"

namespace corvane::convert {

// The decoders give 8000 samples per second; outputs of other encodings
// keep their recording's rate.
inline constexpr std::uint32_t kOutputSampleRate = 8000;

inline constexpr std::size_t kWaveHeaderBytes = 44;

// The mark of an output that a run taking every WAV encoding for a
// recording wrote: a LIST chunk of type INFO holding ISFT "Corvane2Wav",
// right after the format chunk. Such a run tells by it its own earlier
// outputs, which it may replace, from WAV recordings, which it never
// replaces (a plain 44-byte PCM file may be anybody's recording).
inline constexpr std::size_t kOutputMarkBytes = 32;
inline constexpr std::size_t kMarkedWaveHeaderBytes = kWaveHeaderBytes + kOutputMarkBytes;

// The format fields of the header (offsets 20 to 35).
struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t averageBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

// A header's bytes: 44, or 76 when it carries the mark.
class WaveHeaderImage {
public:
    // Only of a header that lives on: a temporary's bytes would end with it.
    std::span<const std::uint8_t> Bytes() const& { return std::span(bytes_).first(size_); }
    std::span<const std::uint8_t> Bytes() const&& = delete;
    std::size_t Size() const { return size_; }
    bool operator==(const WaveHeaderImage& other) const = default;

private:
    friend WaveHeaderImage WaveHeader(const WaveFormat&, std::uint32_t, bool, std::uint32_t);
    std::array<std::uint8_t, kMarkedWaveHeaderBytes> bytes_{};
    std::size_t size_ = kWaveHeaderBytes;
};

// The header of a WAV file with `format` and `dataBytes` of audio, with the
// mark when `marked`. An odd number of audio bytes is followed by the RIFF
// pad byte, which the RIFF size counts, as it counts the `trailingBytes` of
// chunks after the audio (the recording's LIST/INFO texts).
WaveHeaderImage WaveHeader(const WaveFormat& format, std::uint32_t dataBytes, bool marked = false,
                           std::uint32_t trailingBytes = 0);

// Whether `start`, a file's first bytes, is a header that carries the mark.
bool CarriesOutputMark(std::span<const std::uint8_t> start);

// The length of a WAV file with `dataBytes` of audio: its header, the audio
// and the pad byte after an odd number of audio bytes, and the
// `trailingBytes` of chunks after them.
constexpr std::uint64_t WaveFileBytes(std::uint64_t dataBytes, bool marked, std::uint64_t trailingBytes = 0) {
    return (marked ? kMarkedWaveHeaderBytes : kWaveHeaderBytes) + dataBytes + dataBytes % 2 + trailingBytes;
}

// The most audio bytes a WAV file's 32-bit sizes can describe (the RIFF
// size counts the header's bytes after its first 8 and a pad byte
// besides): about 4 GiB.
inline constexpr std::uint64_t kLargestWaveData = 0xFFFFFFFEull - 36;
constexpr std::uint64_t LargestWaveData(bool marked) {
    return kLargestWaveData - (marked ? kOutputMarkBytes : 0);
}

// The format fields of a WAV output of `channels` channels in `encoding`,
// `rate` samples per second.
WaveFormat WavFormat(std::uint16_t channels, OutputEncoding encoding, std::uint32_t rate = kOutputSampleRate);

// Whether WAV outputs of a run with `settings` carry the output mark.
constexpr bool MarkedOutputs(const ConversionSettings& settings) {
    return settings.allEncodings && settings.format == OutputFormat::Wav;
}

} // namespace corvane::convert
