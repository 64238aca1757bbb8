// The compressed output formats, read back with libsndfile.
#include "convert/output/encoded_writer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "convert/recording.h"
#include "convert/recording_guard.h"
#include "fixtures.h"

namespace corvane::convert {
namespace {

using namespace testing::fixtures;

// What a conversion does with a writer's file at its end: seal it, then
// put it in place.
Status SealAndPlace(EncodedFileWriter& writer) {
    Result<SealedOutput> sealed = writer.Seal();
    if (!sealed) return sealed.Error();
    return sealed->Place();
}


struct Decoded {
    int channels = 0;
    int rate = 0;
    std::vector<std::int16_t> samples; // interleaved
};

Decoded ReadBack(const std::filesystem::path& path) {
    SF_INFO info{};
    // The tests' folders have ASCII names: narrow text serves on Windows too.
    SNDFILE* file = sf_open(path.string().c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return {};
    }
    Decoded decoded{info.channels, info.samplerate, {}};
    std::vector<std::int16_t> piece(4096 * static_cast<std::size_t>(info.channels));
    for (sf_count_t got; (got = sf_readf_short(file, piece.data(), 4096)) > 0;) {
        decoded.samples.insert(decoded.samples.end(), piece.begin(), piece.begin() + got * info.channels);
    }
    sf_close(file);
    return decoded;
}

// The samples of a 16-bit WAV output (its data follows the 44-byte header).
std::vector<std::int16_t> WavSamples(const std::filesystem::path& path) {
    const Bytes file = ReadFile(path);
    std::vector<std::int16_t> samples;
    for (std::size_t i = 44; i + 1 < file.size(); i += 2) {
        samples.push_back(static_cast<std::int16_t>(file[i] | file[i + 1] << 8));
    }
    return samples;
}

struct Input {
    const char* name;
    std::uint16_t tag;
    std::uint16_t channels;
    bool mono;
    int outputChannels;
};

constexpr Input kInputs[] = {
    {"G.729A mono", kG729, 1, false, 1},
    {"G.729A two channels", kG729, 2, false, 2},
    {"G.723.1 two channels mixed", kG7231, 2, true, 1},
};

ConvertReport Convert(const std::filesystem::path& source, const std::filesystem::path& out, OutputFormat format,
                      bool mono) {
    ConversionSettings settings;
    settings.format = format;
    settings.monoOutput = mono;
    return ConvertRecording(source, "rec.wav", out, settings);
}

TEST(EncodedOutput, FlacDecodesToExactlyTheSamplesOfTheWavOutput) {
    if (!OutputFormatAvailable(OutputFormat::Flac)) GTEST_SKIP() << "no FLAC in this libsndfile";
    for (const Input& in : kInputs) {
        TempFolder dir;
        WriteFile(dir / "rec.wav", BuildRecording(in.tag, in.channels, 30, 5));
        ASSERT_TRUE(Convert(dir / "rec.wav", dir / "wav", OutputFormat::Wav, in.mono).Converted()) << in.name;
        const ConvertReport flac = Convert(dir / "rec.wav", dir / "flac", OutputFormat::Flac, in.mono);
        ASSERT_TRUE(flac.Converted()) << in.name << ": " << flac.reason;
        EXPECT_EQ(FilesBelow(dir / "flac"), std::vector<std::string>{"rec.flac"}) << in.name;
        EXPECT_EQ(flac.outputBytes, ReadFile(dir / "flac" / "rec.flac").size()) << in.name;

        const Decoded decoded = ReadBack(dir / "flac" / "rec.flac");
        EXPECT_EQ(decoded.channels, in.outputChannels) << in.name;
        EXPECT_EQ(decoded.rate, 8000) << in.name;
        const auto wav = WavSamples(dir / "wav" / "rec.wav");
        ASSERT_FALSE(wav.empty());
        EXPECT_TRUE(decoded.samples == wav) << in.name << ": " << decoded.samples.size() << " samples, WAV "
                                            << wav.size();
    }
}

// A recording of real speech: the speech vector of `tag`, the second channel
// the same speech half-way on.
Bytes SpeechRecording(std::uint16_t tag, std::uint16_t channels) {
    const std::string vector = tag == kG729 ? "/vectors/g729a/speech.g729" : "/vectors/g7231/speech63_vad.g7231";
    const Bytes speech = ReadFile(std::string(CORVANE_TEST_DATA_DIR) + vector);
    const std::size_t frameBytes = tag == kG729 ? 10 : 20;
    const std::size_t frames = speech.size() / frameBytes / 10 * 10;
    Bytes data;
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < channels; ++c) {
            const auto frame = speech.begin() + static_cast<std::ptrdiff_t>((i + c * frames / 2) % frames * frameBytes);
            data.insert(data.end(), frame, frame + static_cast<std::ptrdiff_t>(frameBytes));
        }
    }
    return testing::BuildRiff(
        {{"fmt ", testing::FormatPayload(tag, channels, static_cast<std::uint16_t>(frameBytes * channels),
                                         tag == kG729 ? 1 : 0)},
         {"data", data}});
}

// How much one channel of `decoded` sounds like that of `original`: the
// normalised correlation of 2 s from the middle, at the best lag within
// 1000 samples (the codec's delay).
double Likeness(const std::vector<std::int16_t>& original, const std::vector<std::int16_t>& decoded, int channels,
                int channel) {
    const auto at = [&](const std::vector<std::int16_t>& v, std::size_t frame) {
        const std::size_t i = frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel);
        return i < v.size() ? double(v[i]) : 0.0;
    };
    constexpr std::size_t kSpan = 16000;
    constexpr std::size_t kMaxLag = 1000;
    const std::size_t start = original.size() / static_cast<std::size_t>(channels) / 2;
    double best = -1;
    for (std::size_t lag = 0; lag <= 2 * kMaxLag; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t n = start; n < start + kSpan; ++n) {
            const double x = at(original, n), y = at(decoded, n + lag - kMaxLag);
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

// Lossy: the same length and layout as the WAV output and speech that
// still follows it, at a small part of its size.
TEST(EncodedOutput, OpusAndMp3KeepTheLayoutLengthAndSpeechAtAFractionOfTheSize) {
    struct Case {
        OutputFormat format;
        const char* extension;
        std::size_t lengthSlack; // samples per channel the codec may add or drop at the ends
    };
    const Case cases[] = {{OutputFormat::Opus, ".opus", 0}, {OutputFormat::Mp3, ".mp3", 1152}};
    for (const Case& c : cases) {
        if (!OutputFormatAvailable(c.format)) continue;
        for (const Input& in : kInputs) {
            TempFolder dir;
            WriteFile(dir / "rec.wav", SpeechRecording(in.tag, in.channels));
            ASSERT_TRUE(Convert(dir / "rec.wav", dir / "wav", OutputFormat::Wav, in.mono).Converted());
            const ConvertReport report = Convert(dir / "rec.wav", dir / "out", c.format, in.mono);
            const std::string name = std::string("rec") + c.extension;
            ASSERT_TRUE(report.Converted()) << name << ", " << in.name << ": " << report.reason;
            EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{name});

            const Decoded decoded = ReadBack(dir / "out" / name);
            EXPECT_EQ(decoded.channels, in.outputChannels) << name << ", " << in.name;
            EXPECT_EQ(decoded.rate, 8000) << name << ", " << in.name;
            const auto wav = WavSamples(dir / "wav" / "rec.wav");
            const std::size_t wavFrames = wav.size() / static_cast<std::size_t>(in.outputChannels);
            const std::size_t frames = decoded.samples.size() / static_cast<std::size_t>(in.outputChannels);
            EXPECT_LE(frames, wavFrames + c.lengthSlack) << name << ", " << in.name;
            EXPECT_GE(frames + c.lengthSlack, wavFrames) << name << ", " << in.name;
            EXPECT_LT(report.outputBytes * 4, ReadFile(dir / "wav" / "rec.wav").size()) << name << ", " << in.name;
            for (int channel = 0; channel < in.outputChannels; ++channel) {
                const double likeness = Likeness(wav, decoded.samples, in.outputChannels, channel);
                // Coded speech keeps 0.7 to 0.99 (the least: Opus on the G.723.1
                // comfort noise); a channel mixed up or filled with other data, 0.2.
                EXPECT_GT(likeness, 0.5) << name << ", " << in.name << ", channel " << channel;
            }
        }
    }
}

// Nothing of the moment (Ogg's serial number comes from the clock in the
// library) reaches the file: a second run gives the same bytes.
TEST(EncodedOutput, TheSameRecordingGivesTheSameBytesOnEveryRun) {
    for (const OutputFormat format : {OutputFormat::Flac, OutputFormat::Opus, OutputFormat::Mp3}) {
        if (!OutputFormatAvailable(format)) continue;
        TempFolder dir;
        WriteFile(dir / "rec.wav", BuildRecording(kG729, 2, 40, 3));
        ASSERT_TRUE(Convert(dir / "rec.wav", dir / "first", format, false).Converted());
        ASSERT_TRUE(Convert(dir / "rec.wav", dir / "second", format, false).Converted());
        ConversionSettings settings;
        settings.format = format;
        const auto name = OutputNaming(settings).Primary({}, "rec.wav");
        EXPECT_EQ(ReadFile(dir / "first" / name), ReadFile(dir / "second" / name)) << name;
    }
}

// Every file written reads back as exactly the recording's length, down to
// one frame. No compressed format can hold an empty stream that every
// reader takes for one (FLAC's sample count 0 means "unknown", Ogg Opus
// needs an audio packet, an MP3 frame always decodes to sound): a recording
// without audio gets no file there, and fails saying why. WAV holds it.
TEST(EncodedOutput, EveryFileWrittenReadsBackAsTheRecordingsLengthAndNoneIsEmpty) {
    struct Case {
        OutputFormat format;
        bool holdsEmpty;
    };
    const Case formats[] = {{OutputFormat::Wav, true},
                            {OutputFormat::Flac, false},
                            {OutputFormat::Opus, false},
                            {OutputFormat::Mp3, false}};
    for (const Case& c : formats) {
        if (!OutputFormatAvailable(c.format)) continue;
        ConversionSettings settings;
        settings.format = c.format;
        const auto name = OutputNaming(settings).Primary({}, "rec.wav");
        for (std::uint16_t channels = 1; channels <= 2; ++channels) {
            for (const std::size_t frames : {0u, 1u, 7u}) {
                SCOPED_TRACE(name.string() + ", " + std::to_string(channels) + " channels, " + std::to_string(frames) +
                             " frames");
                TempFolder dir;
                WriteFile(dir / "rec.wav",
                          testing::BuildRiff({{"fmt ", testing::FormatPayload(kG729, channels, static_cast<std::uint16_t>(10 * channels), 1)},
                                              {"data", testing::RandomBytes(10 * channels * frames, 3)}}));
                const ConvertReport report = ConvertRecording(dir / "rec.wav", "rec.wav", dir / "out", settings);
                if (frames == 0 && !c.holdsEmpty) {
                    EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
                    EXPECT_EQ(report.reason, EmptyStreamProblem(c.format));
                    EXPECT_EQ(report.failureReason, FailureReason::Encoder);
                    EXPECT_TRUE(report.outputs.empty());
                    EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "no file, no folder";
                    continue;
                }
                ASSERT_TRUE(report.Converted()) << report.reason;
                const Decoded decoded = ReadBack(dir / "out" / name);
                EXPECT_EQ(decoded.channels, channels);
                EXPECT_EQ(decoded.rate, 8000);
                EXPECT_EQ(decoded.samples.size(), frames * 80 * channels);
            }
        }
        if (c.holdsEmpty) continue;
        // The writer alone: finished without a sample, it leaves nothing.
        TempFolder dir;
        EncodedFileWriter writer;
        ASSERT_TRUE(writer.Open(dir.path(), dir / name, GuardRecordings(), c.format, 1));
        const Status finished = SealAndPlace(writer);
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.Error().message, EmptyStreamProblem(c.format));
        EXPECT_EQ(FilesBelow(dir.path()), std::vector<std::string>{});
    }
}

// Split channels with FLAC: each file decodes to exactly its channel of the
// two-channel WAV output.
TEST(EncodedOutput, SplitFlacFilesDecodeToTheChannelsOfTheWavOutput) {
    if (!OutputFormatAvailable(OutputFormat::Flac)) GTEST_SKIP() << "no FLAC in this libsndfile";
    for (const std::uint16_t tag : {kG729, kG7231}) {
        TempFolder dir;
        WriteFile(dir / "rec.wav", BuildRecording(tag, 2, 12, 6));
        ASSERT_TRUE(Convert(dir / "rec.wav", dir / "wav", OutputFormat::Wav, false).Converted()) << tag;
        ConversionSettings settings;
        settings.format = OutputFormat::Flac;
        settings.splitChannels = true;
        const ConvertReport split = ConvertRecording(dir / "rec.wav", "rec.wav", dir / "flac", settings);
        ASSERT_TRUE(split.Converted()) << tag << ": " << split.reason;
        ASSERT_EQ(FilesBelow(dir / "flac"), (std::vector<std::string>{"rec-1.flac", "rec-2.flac"})) << tag;
        EXPECT_EQ(split.outputBytes,
                  ReadFile(dir / "flac" / "rec-1.flac").size() + ReadFile(dir / "flac" / "rec-2.flac").size());
        const auto wav = WavSamples(dir / "wav" / "rec.wav");
        ASSERT_FALSE(wav.empty());
        for (std::size_t channel = 0; channel < 2; ++channel) {
            const Decoded decoded = ReadBack(dir / "flac" / ("rec-" + std::to_string(channel + 1) + ".flac"));
            EXPECT_EQ(decoded.channels, 1) << tag;
            std::vector<std::int16_t> expected;
            for (std::size_t j = channel; j < wav.size(); j += 2) expected.push_back(wav[j]);
            EXPECT_TRUE(decoded.samples == expected) << tag << ", channel " << channel;
        }
    }
}

// A recording at the output path, there before or come meanwhile, is never
// replaced, and the unfinished file leaves no trace.
TEST(EncodedOutput, ARecordingAtTheOutputPathIsKept) {
    if (!OutputFormatAvailable(OutputFormat::Flac)) GTEST_SKIP() << "no FLAC in this libsndfile";
    TempFolder dir;
    const Bytes recording = BuildRecording(kG729, 1, 2, 9);
    WriteFile(dir / "in" / "rec.wav", BuildRecording(kG729, 1, 5, 8));
    WriteFile(dir / "out" / "rec.flac", recording);
    const ConvertReport before = Convert(dir / "in" / "rec.wav", dir / "out", OutputFormat::Flac, false);
    EXPECT_EQ(before.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(before.reason, "would replace the recording " + (dir / "out" / "rec.flac").string());

    for (const OutputFormat format : {OutputFormat::Flac, OutputFormat::Opus, OutputFormat::Mp3}) {
        if (!OutputFormatAvailable(format)) continue;
        const auto path = dir / "late" / "rec.out";
        EncodedFileWriter writer;
        ASSERT_TRUE(writer.Open(dir / "late", path, GuardRecordings(), format, 2));
        const std::vector<std::int16_t> samples(16000, 1000);
        ASSERT_TRUE(writer.Write(samples));
        WriteFile(path, recording);
        const Status finish = SealAndPlace(writer);
        ASSERT_FALSE(finish);
        EXPECT_EQ(finish.Error().message, "would replace the recording " + path.string());
        EXPECT_EQ(ReadFile(path), recording);
        EXPECT_EQ(FilesBelow(dir / "late"), std::vector<std::string>{"rec.out"}) << "no temporary file left";
        std::filesystem::remove(path);
    }
    EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{"rec.flac"});
    EXPECT_EQ(ReadFile(dir / "out" / "rec.flac"), recording);
}

} // namespace
} // namespace corvane::convert
