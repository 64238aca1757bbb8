#include "convert/wave_header.h"

#include <algorithm>
#include <cstring>

namespace corvane::convert {

namespace {

void Put16(std::span<std::uint8_t> at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::span<std::uint8_t> at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutTag(std::span<std::uint8_t> at, const char (&tag)[5]) { std::memcpy(at.data(), tag, 4); }

// LIST, its size 24, INFO, then ISFT with its size 12 and the program's
// name ending in NUL (an even size: no pad byte).
constexpr std::array<std::uint8_t, kOutputMarkBytes> kOutputMark{
    'L', 'I', 'S', 'T', 24, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 12, 0, 0, 0,
    'C', 'o', 'r', 'v', 'a', 'n', 'e', '2', 'W', 'a', 'v', 0};

} // namespace

WaveHeaderImage WaveHeader(const WaveFormat& format, std::uint32_t dataBytes, bool marked,
                           std::uint32_t trailingBytes) {
    WaveHeaderImage image;
    const std::uint32_t markBytes = marked ? static_cast<std::uint32_t>(kOutputMarkBytes) : 0;
    image.size_ = kWaveHeaderBytes + markBytes;
    const auto h = std::span(image.bytes_);
    PutTag(h.subspan(0, 4), "RIFF");
    Put32(h.subspan(4, 4), 36u + markBytes + dataBytes + dataBytes % 2 + trailingBytes);
    PutTag(h.subspan(8, 4), "WAVE");
    PutTag(h.subspan(12, 4), "fmt ");
    Put32(h.subspan(16, 4), 16);
    Put16(h.subspan(20, 2), format.formatTag);
    Put16(h.subspan(22, 2), format.channels);
    Put32(h.subspan(24, 4), format.samplesPerSecond);
    Put32(h.subspan(28, 4), format.averageBytesPerSecond);
    Put16(h.subspan(32, 2), format.blockAlign);
    Put16(h.subspan(34, 2), format.bitsPerSample);
    if (marked) std::copy(kOutputMark.begin(), kOutputMark.end(), h.begin() + 36);
    const auto data = h.subspan(36 + markBytes);
    PutTag(data.subspan(0, 4), "data");
    Put32(data.subspan(4, 4), dataBytes);
    return image;
}

bool CarriesOutputMark(std::span<const std::uint8_t> start) {
    if (start.size() < kMarkedWaveHeaderBytes) return false;
    return std::memcmp(start.data(), "RIFF", 4) == 0 && std::memcmp(start.data() + 8, "WAVEfmt \x10\0\0\0", 12) == 0 &&
           std::equal(kOutputMark.begin(), kOutputMark.end(), start.begin() + 36) &&
           std::memcmp(start.data() + kMarkedWaveHeaderBytes - 8, "data", 4) == 0;
}

WaveFormat WavFormat(std::uint16_t channels, OutputEncoding encoding, std::uint32_t rate) {
    const bool companded = encoding == OutputEncoding::ALaw || encoding == OutputEncoding::MuLaw;
    WaveFormat format;
    format.formatTag = encoding == OutputEncoding::ALaw ? 6 : encoding == OutputEncoding::MuLaw ? 7 : 1;
    format.channels = channels;
    format.samplesPerSecond = rate;
    format.bitsPerSample = companded ? 8 : 16;
    format.blockAlign = static_cast<std::uint16_t>(channels * (format.bitsPerSample / 8));
    format.averageBytesPerSecond = rate * format.blockAlign;
    return format;
}

} // namespace corvane::convert
