// Reading WAV files in other encodings: sample for sample what libsndfile
// itself decodes (and ffmpeg, where it is installed), at the file's own rate.
#include "convert/input/pcm_source.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "sndfile_wav.h"

namespace corvane::convert {
namespace {

namespace fs = std::filesystem;
namespace t = corvane::testing;

// A WAV file of speech-like audio, written by libsndfile.
::testing::AssertionResult WriteWav(const fs::path& path, int subtype, int channels, int rate, std::size_t frames) {
    return t::WriteSndfileWav(path, subtype, channels, rate, t::SpeechLike(channels, frames, rate));
}

std::vector<std::int16_t> ReadAll(PcmSource& source) {
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> block(1000 * source.Channels()); // frames split across reads on purpose
    for (;;) {
        auto got = source.Read(block);
        EXPECT_TRUE(got.Ok());
        if (!got || *got == 0) break;
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*got * source.Channels()));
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
        {SF_FORMAT_PCM_32, "pcm32", 1, 8000, false},    {SF_FORMAT_FLOAT, "float32", 2, 22050, true},
        {SF_FORMAT_DOUBLE, "float64", 1, 8000, true},
    };
    t::TempFolder dir;
    for (const Case& c : cases) {
        const std::string label = std::string(c.name) + ", " + std::to_string(c.channels) + " channel(s), " +
                                  std::to_string(c.rate) + " Hz";
        SCOPED_TRACE(label);
        const fs::path path = dir / (label + ".wav");
        const std::size_t frames = 12345;
        ASSERT_TRUE(WriteWav(path, c.subtype, c.channels, c.rate, frames));
        auto source = PcmSource::Open(path);
        ASSERT_TRUE(source.Ok()) << source.Error().message;
        EXPECT_EQ(source->EncodingName(), c.name);
        EXPECT_EQ(source->Channels(), c.channels);
        EXPECT_EQ(source->Rate(), static_cast<std::uint32_t>(c.rate));
        const auto samples = ReadAll(*source);
        auto direct = t::ReadWithSndfile(path).samples;
        if (c.subtype == SF_FORMAT_GSM610) {
            // As many as were written, as its fact chunk says: libsndfile
            // decodes the last block's padding besides.
            ASSERT_GT(direct.size(), frames);
            direct.resize(frames);
        }
        EXPECT_EQ(samples.size(), source->Frames() * source->Channels());
        EXPECT_TRUE(samples == direct);
        if (!c.ffmpegExact) continue;
        if (t::HaveFfmpeg()) {
            EXPECT_TRUE(samples == t::ReadWithFfmpeg(path));
        }
    }
}

// Floating-point audio holds full scale as ±1.0: scaled to 16 bits, rounded
// to the nearest (ties to even) and clipped, never wrapped round, as ffmpeg
// takes it (libsndfile's 16-bit reading alone would give 0 or ±1).
TEST(PcmSource, ScalesRoundsAndClipsFloatingPointAudio) {
    const std::vector<double> stored{0.5, -0.25, 1.0, -1.0, 1.5, -1.7, 0.5 / 32768, 1.5 / 32768, -2.5 / 32768};
    const std::vector<std::int16_t> expected{16384, -8192, 32767, -32768, 32767, -32768, 0, 2, -2};
    t::TempFolder dir;
    for (const int subtype : {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE}) {
        SCOPED_TRACE(subtype == SF_FORMAT_FLOAT ? "float32" : "float64");
        const fs::path path = dir / (std::to_string(subtype) + ".wav");
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | subtype;
        SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        sf_writef_double(file, stored.data(), static_cast<sf_count_t>(stored.size()));
        sf_close(file);
        auto source = PcmSource::Open(path);
        ASSERT_TRUE(source.Ok()) << source.Error().message;
        EXPECT_EQ(ReadAll(*source), expected);
        if (t::HaveFfmpeg()) {
            EXPECT_EQ(t::ReadWithFfmpeg(path), expected);
        }
    }
}

TEST(PcmSource, RefusesWhatItCannotConvert) {
    t::TempFolder dir;
    ASSERT_TRUE(WriteWav(dir / "three.wav", SF_FORMAT_PCM_16, 3, 8000, 100));
    t::WriteFile(dir / "g729a.wav", t::BuildRecording(t::kG729, 1, 2));
    t::WriteFile(dir / "text.wav", {'h', 'i'});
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
