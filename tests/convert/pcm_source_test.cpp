// Reading WAV files in other encodings: sample for sample what libsndfile
// itself decodes (and ffmpeg, where it is installed), at the file's own rate.
#include "convert/pcm_source.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"

namespace corvane::convert {
namespace {

namespace fs = std::filesystem;
namespace t = corvane::testing;

// Speech-like test audio: two tones and a little noise, a different mix per channel.
std::vector<std::int16_t> Signal(int channels, std::size_t frames, int rate) {
    std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels));
    // A fixed seed and 32-bit wraparound give the same noise on every run, so two calls with the
    // same arguments return the same samples.
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double t = static_cast<double>(i) / rate;
            // The tones reach at most 9000 + 5000 and the noise lies between -512 and 511, so the
            // sum stays within about 14512 and the cast to 16 bits cannot overflow. The first tone
            // is 310 Hz in channel 0 and 510 Hz in channel 1, which makes swapped channels show.
            const double value = 9000 * std::sin(2 * std::numbers::pi * (310 + 200 * c) * t) +
                                 5000 * std::sin(2 * std::numbers::pi * 1270 * t) + static_cast<int>(noise >> 22) - 512;
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<std::int16_t>(std::lround(value));
        }
    }
    return samples;
}

// A WAV file written by libsndfile; false when it cannot write that kind.
bool WriteWav(const fs::path& path, int subtype, int channels, int rate, std::size_t frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    // Checked first, so no file is created for a combination that libsndfile rejects.
    if (sf_format_check(&info) != SF_TRUE) return false;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (!file) return false;
    const auto samples = Signal(channels, frames, rate);
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(frames));
    // Closing flushes the last block and completes the header, so it has to come before anything
    // reads the file back.
    sf_close(file);
    return true;
}

// The length comes from the opened file and not from the frames written: a block codec such as GSM
// 6.10 or ADPCM can round it up to a whole block. This is the reference that PcmSource is compared
// with.
std::vector<std::int16_t> ReadDirectly(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.string().c_str(), SFM_READ, &info);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

std::vector<std::int16_t> ReadAll(PcmSource& source) {
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> block(1000 * source.Channels()); // frames split across reads on purpose
    for (;;) {
        auto got = source.Read(block);
        EXPECT_TRUE(got.Ok());
        // Read counts frames, 0 meaning the end, so the copy below multiplies by the channel
        // count; a failed read is reported and also ends the loop.
        if (!got || *got == 0) break;
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*got * source.Channels()));
    }
    return samples;
}

// ffmpeg's decoding as 16-bit samples; nullopt when ffmpeg is not installed.
std::optional<std::vector<std::int16_t>> ReadWithFfmpeg(const fs::path& path, const fs::path& raw) {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) return std::nullopt;
    // The quotes are needed because the test's file names hold spaces, commas and parentheses.
    const std::string command = "ffmpeg -v error -y -i '" + path.string() + "' -f s16le '" + raw.string() + "'";
    // An empty vector, unlike nullopt, makes the comparison in the test fail, so an ffmpeg that is
    // there but cannot decode the file is not taken for a missing one.
    if (std::system(command.c_str()) != 0) return std::vector<std::int16_t>{};
    const auto bytes = t::ReadFile(raw);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // s16le puts the low byte first; putting the two together by shifts does not depend on the
        // host's byte order.
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}

// (libsndfile writes G.723 ADPCM into AU files only: no WAV fixture of it here.)
struct Case {
    int subtype;
    const char* name;
    int channels;
    int rate;
    bool ffmpegExact; // ffmpeg decodes it to the same samples
};

TEST(PcmSource, ReadsEveryEncodingAsLibsndfileDecodesIt) {
    const Case cases[] = {
        {SF_FORMAT_ALAW, "alaw", 1, 8000, true},        {SF_FORMAT_ALAW, "alaw", 2, 8000, true},
        {SF_FORMAT_ULAW, "ulaw", 1, 8000, true},        {SF_FORMAT_ULAW, "ulaw", 2, 16000, true},
        {SF_FORMAT_GSM610, "gsm610", 1, 8000, false},   {SF_FORMAT_IMA_ADPCM, "ima-adpcm", 1, 8000, false},
        {SF_FORMAT_IMA_ADPCM, "ima-adpcm", 2, 11025, false}, {SF_FORMAT_MS_ADPCM, "ms-adpcm", 1, 8000, false},
        {SF_FORMAT_MS_ADPCM, "ms-adpcm", 2, 8000, false}, {SF_FORMAT_G721_32, "g721", 1, 8000, false},
        {SF_FORMAT_PCM_U8, "pcm-u8", 1, 8000, true},    {SF_FORMAT_PCM_16, "pcm16", 1, 8000, true},
        {SF_FORMAT_PCM_16, "pcm16", 2, 44100, true},    {SF_FORMAT_PCM_24, "pcm24", 2, 48000, false},
        {SF_FORMAT_PCM_32, "pcm32", 1, 8000, false},    {SF_FORMAT_FLOAT, "float32", 2, 22050, false},
        {SF_FORMAT_DOUBLE, "float64", 1, 8000, false},
    };
    t::TempFolder dir;
    for (const Case& c : cases) {
        const std::string label = std::string(c.name) + ", " + std::to_string(c.channels) + " channel(s), " +
                                  std::to_string(c.rate) + " Hz";
        SCOPED_TRACE(label);
        const fs::path path = dir / (label + ".wav");
        // Not a multiple of ReadAll's 1000-frame block, so for a plain encoding the last read with
        // audio returns 345 frames.
        const std::size_t frames = 12345;
        ASSERT_TRUE(WriteWav(path, c.subtype, c.channels, c.rate, frames));
        auto source = PcmSource::Open(path);
        ASSERT_TRUE(source.Ok()) << source.Error().message;
        EXPECT_EQ(source->EncodingName(), c.name);
        EXPECT_EQ(source->Channels(), c.channels);
        EXPECT_EQ(source->Rate(), static_cast<std::uint32_t>(c.rate));
        const auto samples = ReadAll(*source);
        const auto direct = ReadDirectly(path);
        // Compared with the count the source states, not with 12345, since block padding belongs
        // to the decoded audio.
        EXPECT_EQ(samples.size(), source->Frames() * source->Channels());
        EXPECT_TRUE(samples == direct);
        if (!c.ffmpegExact) continue;
        if (const auto ffmpeg = ReadWithFfmpeg(path, dir / "raw.s16")) {
            EXPECT_TRUE(samples == *ffmpeg);
        }
    }
}

TEST(PcmSource, RefusesWhatItCannotConvert) {
    t::TempFolder dir;
    ASSERT_TRUE(WriteWav(dir / "three.wav", SF_FORMAT_PCM_16, 3, 8000, 100));
    t::WriteFile(dir / "g729a.wav", t::BuildRecording(0x0083, 1, 2));
    t::WriteFile(dir / "text.wav", {'h', 'i'});
    // Only part of each message is required. missing.wav is not created above, so it tests the
    // failure to open, which must read differently from a file that opens but is not understood.
    const std::pair<const char*, const char*> cases[] = {
        {"three.wav", "unsupported channel count 3"},
        {"g729a.wav", "not a WAV file libsndfile reads"},
        {"text.wav", "not a WAV file libsndfile reads"},
        {"missing.wav", "cannot open the recording"},
    };
    for (const auto& [name, reason] : cases) {
        const auto source = PcmSource::Open(dir / name);
        ASSERT_FALSE(source.Ok()) << name;
        EXPECT_NE(source.Error().message.find(reason), std::string::npos) << name << ": " << source.Error().message;
    }
}

} // namespace
} // namespace corvane::convert
