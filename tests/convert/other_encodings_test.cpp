// Converting WAV files in the other encodings (--all-encodings): every
// encoding, one or two channels, kept, mixed or split, to every output
// format. The samples are exact where the output is: what libsndfile itself
// decodes of the recording (and ffmpeg, where it is installed), mixed or
// split as the speech is, at the recording's own rate.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "convert/output/encoded_writer.h"
#include "convert/output/g711.h"
#include "convert/input/inspect.h"
#include "convert/recording.h"
#include "fixtures.h"
#include "sndfile_wav.h"

namespace corvane::convert {
namespace {

namespace fs = std::filesystem;
namespace t = corvane::testing;

using t::Bytes;
using t::Decoded;
using t::HaveFfmpeg;
using t::ReadWithFfmpeg;
using t::ReadWithSndfile;
using t::Samples;
using t::Samples16;

// Speech-like audio (its own tones and noise), after a few frames at the
// extremes (full scale, and odd sums of small negative samples, which a mix
// must round toward zero).
Samples Signal(int channels, std::size_t frames, int rate) {
    constexpr std::int16_t kEdges[][2] = {{32767, 32767}, {-32768, -32768}, {-32768, 32767}, {-1, -2}, {1, 2}, {-3, 0}};
    Samples samples = t::SpeechLike(
        channels, frames, rate, {.seed = 987654321, .lowHz = 330, .lowStepHz = 170, .highHz = 1210, .highLevel = 6000});
    for (std::size_t i = 0; i < std::min(frames, std::size(kEdges)); ++i) {
        for (int c = 0; c < channels; ++c) {
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = kEdges[i][c % 2];
        }
    }
    return samples;
}

// A WAV file of Signal, written by libsndfile in `subtype`.
::testing::AssertionResult WriteSource(const fs::path& path, int subtype, int channels, int rate, std::size_t frames) {
    return t::WriteSndfileWav(path, subtype, channels, rate, Signal(channels, frames, rate));
}

// How many samples differ (those past the shorter one count too): 0 when
// the two are the same, and a count that tells a few from all at a glance.
template <typename T>
std::size_t Mismatches(const std::vector<T>& a, const std::vector<T>& b) {
    std::size_t count = std::max(a.size(), b.size()) - std::min(a.size(), b.size());
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i];
    return count;
}

// The payload of a RIFF/WAVE file's data chunk (empty when there is none).
Bytes DataChunkOf(const Bytes& file) {
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = t::Get32(file, at + 4);
        const auto start = file.begin() + static_cast<std::ptrdiff_t>(at);
        if (std::equal(start, start + 4, "data")) {
            const std::size_t held = std::min<std::size_t>(size, file.size() - at - 8);
            return Bytes(start + 8, start + 8 + static_cast<std::ptrdiff_t>(held));
        }
        at += 8 + size + size % 2;
    }
    return {};
}

// Channel `channel` of interleaved two-channel values.
template <typename T>
std::vector<T> ChannelOf(const std::vector<T>& both, std::size_t channel) {
    std::vector<T> one;
    for (std::size_t j = channel; j < both.size(); j += 2) one.push_back(both[j]);
    return one;
}

// Two channels mixed as the speech is: (left + right) / 2, rounded toward zero.
Samples MixOf(const Samples& both) {
    Samples one;
    for (std::size_t j = 0; j + 1 < both.size(); j += 2) {
        one.push_back(static_cast<std::int16_t>((both[j] + both[j + 1]) / 2));
    }
    return one;
}

// The LIST chunk naming this program, between the format and data chunks
// of every WAV output of a run that takes every encoding.
const Bytes kOutputMark = {'L', 'I', 'S', 'T', 24, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T',
                           12, 0, 0, 0, 'C', 'o', 'r', 'v', 'a', 'n', 'e', '2', 'W', 'a', 'v', 0};

// A WAV output's audio, after checking its 76-byte header: format `tag`
// (1 PCM, 6 A-law, 7 µ-law), `channels` at `rate`, `frames` frames.
Bytes CheckedWavAudio(const fs::path& path, std::uint16_t tag, int channels, int rate, std::size_t frames) {
    const Bytes file = t::ReadFile(path);
    if (file.size() < 76) {
        ADD_FAILURE() << path << ": " << file.size() << " bytes";
        return {};
    }
    const int bytesPerSample = tag == 1 ? 2 : 1;
    const std::size_t dataBytes = frames * static_cast<std::size_t>(channels * bytesPerSample);
    // An odd data chunk is followed by its pad byte, which the RIFF size counts.
    EXPECT_EQ(file.size(), 76 + dataBytes + dataBytes % 2);
    if (dataBytes % 2 != 0 && file.size() == 76 + dataBytes + 1) EXPECT_EQ(file.back(), 0) << "the pad byte";
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'R', 'I', 'F', 'F'}));
    EXPECT_EQ(t::Get32(file, 4), file.size() - 8);
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 20), (Bytes{'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0}));
    EXPECT_EQ(t::Get16(file, 20), tag);
    EXPECT_EQ(t::Get16(file, 22), channels);
    EXPECT_EQ(t::Get32(file, 24), static_cast<std::uint32_t>(rate));
    EXPECT_EQ(t::Get32(file, 28), static_cast<std::uint32_t>(rate * channels * bytesPerSample));
    EXPECT_EQ(t::Get16(file, 32), channels * bytesPerSample);
    EXPECT_EQ(t::Get16(file, 34), 8 * bytesPerSample);
    EXPECT_EQ(Bytes(file.begin() + 36, file.begin() + 68), kOutputMark);
    EXPECT_EQ(Bytes(file.begin() + 68, file.begin() + 72), (Bytes{'d', 'a', 't', 'a'}));
    EXPECT_EQ(t::Get32(file, 72), dataBytes);
    return Bytes(file.begin() + 76, file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), 76 + dataBytes)));
}

struct Encoding {
    int subtype;
    const char* name;
    // The rates of the one- and two-channel recordings; 0: none (libsndfile
    // writes GSM 6.10 and G.721 into WAV files of one channel only).
    int rates[2];
    bool ffmpegExact; // ffmpeg decodes it to the samples libsndfile gives
};
void PrintTo(const Encoding& encoding, std::ostream* os) { *os << encoding.name; }

// (libsndfile writes G.723 ADPCM into AU files only: no WAV of it here.)
constexpr Encoding kEncodings[] = {
    {SF_FORMAT_ALAW, "alaw", {12000, 8000}, true},
    {SF_FORMAT_ULAW, "ulaw", {8000, 16000}, true},
    {SF_FORMAT_GSM610, "gsm610", {8000, 0}, true},
    {SF_FORMAT_IMA_ADPCM, "ima-adpcm", {8000, 11025}, false},
    {SF_FORMAT_MS_ADPCM, "ms-adpcm", {22050, 8000}, false},
    {SF_FORMAT_G721_32, "g721", {8000, 0}, false},
    {SF_FORMAT_PCM_U8, "pcm-u8", {11025, 8000}, true},
    {SF_FORMAT_PCM_16, "pcm16", {8000, 44100}, true},
    {SF_FORMAT_PCM_24, "pcm24", {48000, 8000}, true},
    {SF_FORMAT_PCM_32, "pcm32", {8000, 16000}, true},
    {SF_FORMAT_FLOAT, "float32", {8000, 48000}, true},
    {SF_FORMAT_DOUBLE, "float64", {24000, 8000}, true},
};

enum class Layout { Kept, Mono, Split };
struct LayoutCase {
    Layout layout;
    const char* name;
};
constexpr LayoutCase kLayouts[] = {{Layout::Kept, "kept"}, {Layout::Mono, "mono"}, {Layout::Split, "split"}};

struct OutputCase {
    const char* name;
    OutputFormat format;
    OutputEncoding encoding;
    const char* extension;
};
constexpr OutputCase kOutputs[] = {
    {"wav-pcm", OutputFormat::Wav, OutputEncoding::Pcm16, ".wav"},
    {"wav-alaw", OutputFormat::Wav, OutputEncoding::ALaw, ".wav"},
    {"wav-ulaw", OutputFormat::Wav, OutputEncoding::MuLaw, ".wav"},
    {"flac", OutputFormat::Flac, OutputEncoding::Pcm16, ".flac"},
    {"opus", OutputFormat::Opus, OutputEncoding::Pcm16, ".opus"},
    {"mp3", OutputFormat::Mp3, OutputEncoding::Pcm16, ".mp3"},
};

bool OpusRate(int rate) { return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000; }

// What one output file must hold.
struct Want {
    Samples samples;         // as libsndfile decodes the recording, mixed or split
    Bytes ownCodes;          // G.711 kept in its law: the recording's own codes
    int channels = 0;
    int rate = 0;
};

// Checks the output file at `path` of `output` against `want` (ffmpeg too
// when `ffmpeg`), and returns the bytes the report counts for it.
std::uint64_t CheckOutput(const fs::path& path, const OutputCase& output, const Want& want, bool ffmpeg) {
    const Decoded decoded = ReadWithSndfile(path);
    EXPECT_EQ(decoded.channels, want.channels);
    EXPECT_EQ(decoded.rate, want.rate);
    const std::size_t frames = want.samples.size() / static_cast<std::size_t>(want.channels);
    const Samples* ffmpegReference = nullptr;
    std::uint64_t bytes = t::ReadFile(path).size();

    if (output.format == OutputFormat::Wav && output.encoding == OutputEncoding::Pcm16) {
        const Bytes audio = CheckedWavAudio(path, 1, want.channels, want.rate, frames);
        bytes = audio.size();
        EXPECT_EQ(Mismatches(Samples16(audio), want.samples), 0u);
        EXPECT_EQ(Mismatches(decoded.samples, want.samples), 0u);
        ffmpegReference = &want.samples;
    } else if (output.format == OutputFormat::Wav) {
        // The G.711 codes of the samples (G711Test checks the encoder against
        // the G.191 one), which libsndfile decodes as it decodes those codes alone.
        const bool alaw = output.encoding == OutputEncoding::ALaw;
        Bytes codes;
        for (const std::int16_t sample : want.samples) codes.push_back(alaw ? ALawCode(sample) : MuLawCode(sample));
        const Bytes audio = CheckedWavAudio(path, alaw ? 6 : 7, want.channels, want.rate, frames);
        bytes = audio.size();
        EXPECT_EQ(Mismatches(audio, codes), 0u);
        if (!want.ownCodes.empty()) {
            EXPECT_EQ(Mismatches(audio, want.ownCodes), 0u) << "the recording's own codes";
        }
        const fs::path rawCodes = fs::path(path).concat(".codes");
        t::WriteFile(rawCodes, codes);
        const Decoded reference = ReadWithSndfile(rawCodes, alaw ? SF_FORMAT_ALAW : SF_FORMAT_ULAW);
        fs::remove(rawCodes);
        EXPECT_EQ(Mismatches(decoded.samples, reference.samples), 0u);
        ffmpegReference = &decoded.samples;
    } else if (output.format == OutputFormat::Flac) {
        EXPECT_EQ(Mismatches(decoded.samples, want.samples), 0u);
        ffmpegReference = &want.samples;
    } else if (output.format == OutputFormat::Opus) {
        EXPECT_EQ(decoded.samples.size(), want.samples.size());
    } else {
        // Through the Info frame, the recording's length exactly (at every
        // rate and channel count: one channel at 11025 Hz once got frames
        // too small to hold it, and decoded with the encoder's delay).
        EXPECT_EQ(decoded.samples.size(), want.samples.size());
    }
    if (ffmpeg && ffmpegReference) {
        EXPECT_EQ(Mismatches(ReadWithFfmpeg(path), *ffmpegReference), 0u) << "ffmpeg reads the output otherwise";
    }
    return bytes;
}

ConversionSettings AllEncodings(Layout layout, const OutputCase& output) {
    ConversionSettings settings;
    settings.allEncodings = true;
    settings.monoOutput = layout == Layout::Mono;
    settings.splitChannels = layout == Layout::Split;
    settings.format = output.format;
    settings.encoding = output.encoding;
    return settings;
}

class OtherEncodings : public ::testing::TestWithParam<Encoding> {};

// The table: each encoding (a test of its own) at one and two channels
// (each at a rate of its own), each layout, each output format.
TEST_P(OtherEncodings, ConvertToExactlyTheSamplesLibsndfileDecodes) {
    const Encoding& encoding = GetParam();
    t::TempFolder dir;
    for (const int channels : {1, 2}) {
        const int rate = encoding.rates[channels - 1];
        if (rate == 0) continue;
        SCOPED_TRACE(std::string(encoding.name) + ", " + std::to_string(channels) + " channel(s), " +
                     std::to_string(rate) + " Hz");
        const fs::path in = dir / (std::to_string(channels) + ".wav");
        ASSERT_TRUE(WriteSource(in, encoding.subtype, channels, rate, static_cast<std::size_t>(rate) * 3 / 10 + 37));

        // What the recording holds, by libsndfile and by ffmpeg: of GSM
        // 6.10, the samples its fact chunk gives (both decode the last
        // block's padding besides).
        Decoded direct = ReadWithSndfile(in);
        ASSERT_EQ(direct.channels, channels);
        ASSERT_EQ(direct.rate, rate);
        const std::size_t written = static_cast<std::size_t>(rate) * 3 / 10 + 37;
        const bool ffmpeg = encoding.ffmpegExact && HaveFfmpeg();
        if (ffmpeg) {
            Samples byFfmpeg = ReadWithFfmpeg(in);
            if (encoding.subtype == SF_FORMAT_GSM610) byFfmpeg.resize(std::min(byFfmpeg.size(), direct.samples.size()));
            EXPECT_EQ(Mismatches(byFfmpeg, direct.samples), 0u) << "ffmpeg reads the recording otherwise";
        }
        if (encoding.subtype == SF_FORMAT_GSM610) {
            ASSERT_GT(direct.samples.size(), written);
            direct.samples.resize(written);
        }
        // G.711 kept in its own law must give back the recording's codes; of
        // µ-law's two zeros, the encoder gives +0 (0xFF) for the -0 (0x7F)
        // a recording may hold.
        const bool g711 = encoding.subtype == SF_FORMAT_ALAW || encoding.subtype == SF_FORMAT_ULAW;
        Bytes ownCodes = g711 ? DataChunkOf(t::ReadFile(in)) : Bytes{};
        if (encoding.subtype == SF_FORMAT_ULAW) {
            std::replace(ownCodes.begin(), ownCodes.end(), std::uint8_t{0x7F}, std::uint8_t{0xFF});
        }

        {
            const ConvertReport plain = ConvertRecording(in, "rec.wav", dir / "plain", ConversionSettings{});
            EXPECT_EQ(plain.outcome, ConvertOutcome::NotARecording) << "without -a: " << plain.reason;
            EXPECT_FALSE(fs::exists(dir / "plain"));
        }

        for (const LayoutCase& layout : kLayouts) {
            // The outputs' samples, in channel order.
            std::vector<Want> wants;
            if (channels == 2 && layout.layout == Layout::Mono) {
                wants = {{MixOf(direct.samples), {}, 1, rate}};
            } else if (channels == 2 && layout.layout == Layout::Split) {
                wants = {{ChannelOf(direct.samples, 0), ChannelOf(ownCodes, 0), 1, rate},
                         {ChannelOf(direct.samples, 1), ChannelOf(ownCodes, 1), 1, rate}};
            } else {
                wants = {{direct.samples, ownCodes, channels, rate}};
            }
            // A one-channel recording comes out the same whatever the layout:
            // ffmpeg reads it once.
            const bool ffmpegHere = ffmpeg && (channels == 2 || layout.layout == Layout::Kept);

            for (const OutputCase& output : kOutputs) {
                if (!OutputFormatAvailable(output.format)) continue;
                SCOPED_TRACE(std::string(layout.name) + " to " + output.name);
                const bool sameLaw = (encoding.subtype == SF_FORMAT_ALAW && output.encoding == OutputEncoding::ALaw) ||
                                     (encoding.subtype == SF_FORMAT_ULAW && output.encoding == OutputEncoding::MuLaw);
                const fs::path out = dir / (std::to_string(channels) + "-" + layout.name + "-" + output.name);
                const ConvertReport report = ConvertRecording(in, "rec.wav", out, AllEncodings(layout.layout, output));

                if (output.format == OutputFormat::Opus && !OpusRate(rate)) {
                    EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
                    EXPECT_EQ(report.failureReason, FailureReason::Encoder);
                    EXPECT_NE(report.reason.find(std::to_string(rate) + " samples per second"), std::string::npos)
                        << report.reason;
                    EXPECT_FALSE(fs::exists(out)) << "no output, no folder";
                    continue;
                }
                ASSERT_TRUE(report.Converted()) << report.reason;
                std::vector<std::string> names = {std::string("rec") + output.extension};
                if (wants.size() == 2) {
                    names = {std::string("rec-1") + output.extension, std::string("rec-2") + output.extension};
                }
                ASSERT_EQ(t::FilesBelow(out), names);
                ASSERT_EQ(report.outputs.size(), names.size());
                std::uint64_t bytes = 0;
                for (std::size_t i = 0; i < names.size(); ++i) {
                    SCOPED_TRACE(names[i]);
                    EXPECT_EQ(report.outputs[i], out / names[i]);
                    Want want = wants[i];
                    if (!sameLaw) want.ownCodes.clear();
                    bytes += CheckOutput(out / names[i], output, want, ffmpegHere);
                }
                EXPECT_EQ(report.outputBytes, bytes);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEncoding, OtherEncodings, ::testing::ValuesIn(kEncodings),
                         [](const ::testing::TestParamInfo<Encoding>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// What cannot be converted fails before any output is made: three
// channels, a rate the format cannot hold, an empty recording to a
// compressed format (none of them reads back as empty everywhere).
TEST(OtherEncodingsRefused, ThreeChannelsRatesTheFormatLacksAndEmptyCompressedOutputsFailWithoutAFile) {
    struct Case {
        const char* name;
        int subtype;
        int channels;
        int rate;
        std::size_t frames;
        OutputFormat format;
        std::string reason; // a part of the failure's reason
        FailureReason failure;
    };
    const Case cases[] = {
        {"three channels", SF_FORMAT_PCM_16, 3, 8000, 800, OutputFormat::Wav, "unsupported channel count 3",
         FailureReason::UnsupportedChannels},
        {"three channels to FLAC", SF_FORMAT_ALAW, 3, 8000, 800, OutputFormat::Flac, "unsupported channel count 3",
         FailureReason::UnsupportedChannels},
        {"Opus at 44100 Hz", SF_FORMAT_PCM_16, 1, 44100, 4410, OutputFormat::Opus, "44100 samples per second",
         FailureReason::Encoder},
        {"Opus at 22050 Hz, two channels", SF_FORMAT_FLOAT, 2, 22050, 2205, OutputFormat::Opus,
         "22050 samples per second", FailureReason::Encoder},
        {"MP3 at 96000 Hz", SF_FORMAT_PCM_16, 2, 96000, 9600, OutputFormat::Mp3, "96000 samples per second",
         FailureReason::Encoder},
        {"empty to FLAC", SF_FORMAT_PCM_16, 1, 8000, 0, OutputFormat::Flac, EmptyStreamProblem(OutputFormat::Flac),
         FailureReason::Encoder},
        {"empty to Opus", SF_FORMAT_ALAW, 2, 8000, 0, OutputFormat::Opus, EmptyStreamProblem(OutputFormat::Opus),
         FailureReason::Encoder},
        {"empty to MP3", SF_FORMAT_PCM_24, 1, 16000, 0, OutputFormat::Mp3, EmptyStreamProblem(OutputFormat::Mp3),
         FailureReason::Encoder},
    };
    t::TempFolder dir;
    for (const Case& c : cases) {
        if (!OutputFormatAvailable(c.format)) continue;
        SCOPED_TRACE(c.name);
        const fs::path in = dir / (std::string(c.name) + ".wav");
        ASSERT_TRUE(WriteSource(in, c.subtype, c.channels, c.rate, c.frames));
        ConversionSettings settings;
        settings.allEncodings = true;
        settings.format = c.format;
        const fs::path out = dir / (std::string(c.name) + " out");
        const ConvertReport report = ConvertRecording(in, "rec.wav", out, settings);
        EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
        EXPECT_NE(report.reason.find(c.reason), std::string::npos) << report.reason;
        EXPECT_EQ(report.failureReason, c.failure);
        EXPECT_TRUE(report.outputs.empty());
        EXPECT_FALSE(fs::exists(out)) << "no output, no folder";
    }
}

TEST(OtherEncodingsEmpty, AnEmptyRecordingMakesHeaderOnlyWavOutputsAtItsRate) {
    struct Case {
        const char* name;
        int subtype;
        int channels;
        int rate;
        OutputEncoding encoding;
        bool split;
        std::uint16_t tag;
        std::vector<std::string> outputs;
        int outputChannels;
    };
    const Case cases[] = {
        {"PCM", SF_FORMAT_PCM_16, 1, 16000, OutputEncoding::Pcm16, false, 1, {"rec.wav"}, 1},
        {"A-law, two channels", SF_FORMAT_ALAW, 2, 8000, OutputEncoding::ALaw, false, 6, {"rec.wav"}, 2},
        {"u-law split", SF_FORMAT_MS_ADPCM, 2, 11025, OutputEncoding::MuLaw, true, 7, {"rec-1.wav", "rec-2.wav"}, 1},
    };
    t::TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = dir / (std::string(c.name) + ".wav");
        ASSERT_TRUE(WriteSource(in, c.subtype, c.channels, c.rate, 0));
        ConversionSettings settings;
        settings.allEncodings = true;
        settings.encoding = c.encoding;
        settings.splitChannels = c.split;
        const fs::path out = dir / (std::string(c.name) + " out");
        const ConvertReport report = ConvertRecording(in, "rec.wav", out, settings);
        ASSERT_TRUE(report.Converted()) << report.reason;
        EXPECT_EQ(report.outputBytes, 0u);
        ASSERT_EQ(t::FilesBelow(out), c.outputs);
        for (const std::string& name : c.outputs) {
            EXPECT_TRUE(CheckedWavAudio(out / name, c.tag, c.outputChannels, c.rate, 0).empty()) << name;
            const Decoded decoded = ReadWithSndfile(out / name);
            EXPECT_EQ(decoded.channels, c.outputChannels) << name;
            EXPECT_EQ(decoded.rate, c.rate) << name;
            EXPECT_TRUE(decoded.samples.empty()) << name;
        }
    }
}

// A recorder that crashed leaves its data size 0 or 0xFFFFFFFF; one that
// lost its disk leaves fewer bytes than it stated. Such a recording in
// another encoding is converted and reported as G.729A is: its audio to the
// end of the file, exactly as the file completed gives it, with the header
// never completed or the recording cut short said so, by a run and by its
// inventory. A size of 0 before a chunk list that ends the file is believed.
TEST(OtherEncodingsHeader, NeverCompletedAndCutShortAreConvertedAsSpeechIs) {
    const Bytes audio = t::RandomBytes(4000, 21); // A-law, two channels: 2000 frames
    Bytes format;
    for (const std::uint32_t v : {6u | (2u << 16), 8000u, 16000u, 2u | (8u << 16)}) t::Put32(format, v);
    const Bytes completed = t::BuildRiff({{"fmt ", format}, {"data", audio}});
    struct Case {
        const char* name;
        Bytes file;
        std::size_t frames;
        RecordingState state;
    };
    const std::vector<Case> cases{
        {"data size 0", t::BuildRiff({{"fmt ", format}, {"data", audio}}, 0), 2000, RecordingState::NeverCompleted},
        {"data size 0xFFFFFFFF", t::BuildRiff({{"fmt ", format}, {"data", audio}}, 0xFFFFFFFF), 2000,
         RecordingState::NeverCompleted},
        {"cut short", [&] {
             Bytes cut = completed;
             cut.erase(cut.end() - 1000, cut.end());
             return cut;
         }(), 1500, RecordingState::Incomplete},
        {"closed empty, a chunk list after",
         t::BuildRiff({{"fmt ", format}, {"data", {}}, {"LIST", Bytes{'I', 'N', 'F', 'O'}}}), 0, RecordingState::Whole},
    };
    t::TempFolder dir;
    ConversionSettings settings;
    settings.allEncodings = true;
    t::WriteFile(dir / "whole.wav", completed);
    ASSERT_TRUE(ConvertRecording(dir / "whole.wav", "whole.wav", dir / "whole", settings).Converted());
    const Bytes whole = t::ReadFile(dir / "whole" / "whole.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir / (std::string(c.name) + ".wav");
        t::WriteFile(source, c.file);
        const ConvertReport report = ConvertRecording(source, "rec.wav", dir / c.name, settings);
        ASSERT_TRUE(report.Converted()) << report.reason;
        EXPECT_EQ(report.headerNeverCompleted, c.state == RecordingState::NeverCompleted);
        EXPECT_EQ(report.cutShort.has_value(), c.state == RecordingState::Incomplete);
        const Bytes output = t::ReadFile(dir / c.name / "rec.wav");
        ASSERT_EQ(output.size(), 76 + c.frames * 2 * 2);
        EXPECT_TRUE(std::equal(output.begin() + 76, output.end(), whole.begin() + 76)) << "the same samples";
        const Inspection inspection = InspectRecording(source, RecordingKinds::AllEncodings);
        EXPECT_EQ(inspection.state, c.state);
        EXPECT_EQ(inspection.samplesPerChannel, c.frames);
        EXPECT_EQ(inspection.WavBytes(false), output.size());
    }
}

} // namespace
} // namespace corvane::convert
