// WAV files in other encodings, written and read back with libsndfile (and
// read with ffmpeg, where it is installed): the fixtures and the reference
// decodings of the tests that link corvane_sndfile. Only those include it.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "fixtures.h"

namespace corvane::testing {

using Samples = std::vector<std::int16_t>;

// The tones of SpeechLike: the low one at `lowHz` in the first channel and
// `lowStepHz` higher in each further one, the high one the same in all.
struct Voice {
    std::uint32_t seed = 12345; // of the noise
    double lowHz = 310;
    double lowStepHz = 200;
    double highHz = 1270;
    double highLevel = 5000;
};

// Speech-like test audio, interleaved: two tones and a little noise, a
// different mix per channel.
inline Samples SpeechLike(int channels, std::size_t frames, int rate, const Voice& voice = {}) {
    Samples samples(frames * static_cast<std::size_t>(channels));
    std::uint32_t noise = voice.seed;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double time = static_cast<double>(i) / rate;
            const double value = 9000 * std::sin(2 * std::numbers::pi * (voice.lowHz + voice.lowStepHz * c) * time) +
                                 voice.highLevel * std::sin(2 * std::numbers::pi * voice.highHz * time) +
                                 static_cast<int>(noise >> 22) - 512;
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<std::int16_t>(std::lround(value));
        }
    }
    return samples;
}

// A WAV file of `samples` (interleaved, `channels` of them a frame) at
// `rate`, written by libsndfile in `subtype`; a failure where libsndfile
// cannot write that kind, cannot open the file or writes fewer frames.
inline ::testing::AssertionResult WriteSndfileWav(const std::filesystem::path& path, int subtype, int channels,
                                                  int rate, const Samples& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    if (sf_format_check(&info) != SF_TRUE) {
        return ::testing::AssertionFailure() << "libsndfile writes no WAV file of subtype " << subtype << ", "
                                             << channels << " channel(s) at " << rate << " Hz";
    }
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (!file) return ::testing::AssertionFailure() << path << ": " << sf_strerror(nullptr);
    // Floating-point files hold full scale as ±1.0, as every writer of them
    // does (libsndfile would otherwise write the 16-bit values as they are).
    sf_command(file, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    const sf_count_t written = sf_writef_short(file, samples.data(), frames);
    sf_close(file);
    if (written != frames) {
        return ::testing::AssertionFailure() << path << ": " << written << " of " << frames << " frames written";
    }
    return ::testing::AssertionSuccess();
}

struct Decoded {
    int channels = 0;
    int rate = 0;
    Samples samples; // interleaved 16-bit samples
};

// A floating-point sample as 16 bits, the way ffmpeg takes it: times 2^15,
// rounded, clipped.
inline std::int16_t FloatToSixteenBit(double sample) {
    return static_cast<std::int16_t>(std::clamp<long>(std::lrint(sample * 32768.0), -32768, 32767));
}

// The file as libsndfile decodes it; with `rawCodes`, a headerless file of
// those one-channel codes at 8 kHz.
inline Decoded ReadWithSndfile(const std::filesystem::path& path, int rawCodes = 0) {
    SF_INFO info{};
    if (rawCodes != 0) {
        info.format = SF_FORMAT_RAW | rawCodes;
        info.channels = 1;
        info.samplerate = 8000;
    }
    SNDFILE* file = sf_open(path.string().c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return {};
    }
    Decoded decoded{info.channels, info.samplerate, {}};
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) {
        // libsndfile's 16-bit reading of these does not scale them.
        std::vector<double> piece(4096 * static_cast<std::size_t>(info.channels));
        for (sf_count_t got; (got = sf_readf_double(file, piece.data(), 4096)) > 0;) {
            for (sf_count_t i = 0; i < got * info.channels; ++i) {
                decoded.samples.push_back(FloatToSixteenBit(piece[static_cast<std::size_t>(i)]));
            }
        }
        sf_close(file);
        return decoded;
    }
    Samples piece(4096 * static_cast<std::size_t>(info.channels));
    for (sf_count_t got; (got = sf_readf_short(file, piece.data(), 4096)) > 0;) {
        decoded.samples.insert(decoded.samples.end(), piece.begin(), piece.begin() + got * info.channels);
    }
    sf_close(file);
    return decoded;
}

// 16-bit little-endian samples.
inline Samples Samples16(const Bytes& bytes) {
    Samples samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}

inline bool HaveFfmpeg() {
    static const bool have = std::system("ffmpeg -version > /dev/null 2>&1") == 0;
    return have;
}

// ffmpeg's decoding as 16-bit samples (empty when it fails); only where
// HaveFfmpeg().
inline Samples ReadWithFfmpeg(const std::filesystem::path& path) {
    const std::filesystem::path raw = std::filesystem::path(path).concat(".s16");
    const std::string command = "ffmpeg -v error -y -i '" + path.string() + "' -f s16le '" + raw.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    const Samples samples = Samples16(ReadFile(raw));
    std::filesystem::remove(raw);
    return samples;
}

} // namespace corvane::testing
