#include "convert/input/inspect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/recording.h"
#include "fixtures.h"

#ifdef CORVANE_TEST_SNDFILE
#include <sndfile.h>

#include "sndfile_wav.h"
#endif

namespace corvane::convert {
namespace {

namespace fs = std::filesystem;
using namespace testing::fixtures;

struct Case {
    const char* name;
    Bytes file; // empty: no file at all
    RecordingState state;
    const char* codec;
    std::uint16_t channels;
    std::uint64_t samplesPerChannel;
    std::uint64_t dataBytes;
    std::uint64_t missingBytes;
};

std::vector<Case> Cases() {
    // G.729A, one channel, 250 bytes held, 1000 stated: 25 frames, 750 missing.
    const Bytes cut = BuildRiff({{"fmt ", FormatPayload(kG729, 1, 10, 1)}, {"data", RandomBytes(250, 3)}}, 1000);
    // The sizes never filled in: the audio runs to the end of the file.
    const Bytes open = BuildRiff({{"fmt ", FormatPayload(kG729, 2, 20, 1)}, {"data", RandomBytes(330, 4)}}, 0);
    // A trailing part of a G.723.1 frame pair counts for nothing.
    const Bytes ragged = BuildRiff({{"fmt ", FormatPayload(kG7231, 2, 40, 0)}, {"data", RandomBytes(439, 5)}});
    const Bytes threeChannels = BuildRiff({{"fmt ", FormatPayload(kG729, 3, 30, 1)}, {"data", RandomBytes(300, 6)}});
    const Bytes pcm = BuildRiff({{"fmt ", FormatPayload(0x0001, 1, 2, 16)}, {"data", RandomBytes(800, 7)}});
    const Bytes text{'h', 'e', 'l', 'l', 'o', '\n'};
    return {
        {"whole G.729A", BuildRecording(kG729, 1, 3), RecordingState::Whole, "g729a", 1, 2400, 300, 0},
        {"whole G.723.1, two channels", BuildRecording(kG7231, 2, 2), RecordingState::Whole, "g7231", 2, 2400, 400, 0},
        {"ragged G.723.1", ragged, RecordingState::Whole, "g7231", 2, 2400, 439, 0},
        {"incomplete", cut, RecordingState::Incomplete, "g729a", 1, 2000, 250, 750},
        {"never completed", open, RecordingState::NeverCompleted, "g729a", 2, 1280, 330, 0},
        {"three channels", threeChannels, RecordingState::Damaged, "", 3, 0, 0, 0},
        {"text", text, RecordingState::Damaged, "", 0, 0, 0, 0},
        {"missing", {}, RecordingState::Damaged, "", 0, 0, 0, 0},
        {"PCM", pcm, RecordingState::NotARecording, "", 1, 0, 0, 0},
    };
}

// Whether `report`, of a run on a file the inventory judged `state`, is a
// refusal: then, one with the inventory's reason (a failure for a damaged
// file, a file passed over for one that is not a recording).
bool RefusedAsInspected(RecordingState state, const Inspection& inspection, const ConvertReport& report) {
    switch (state) {
    case RecordingState::Damaged:
        EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
        break;
    case RecordingState::NotARecording:
        EXPECT_EQ(report.outcome, ConvertOutcome::NotARecording);
        break;
    default:
        return false;
    }
    EXPECT_EQ(inspection.problem, report.reason);
    return true;
}

// What the inventory says of a file is what a run finds: the same state,
// the same reason for a file it refuses or passes over, and outputs of
// exactly the size given.
TEST(Inspect, SaysWhatARunFinds) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const fs::path source = dir / "in" / "call.wav";
        if (!c.file.empty()) WriteFile(source, c.file);
        const Inspection inspection = InspectRecording(source);
        EXPECT_EQ(inspection.state, c.state);
        EXPECT_EQ(inspection.CodecName(), c.codec);
        EXPECT_EQ(inspection.channels, c.channels);
        EXPECT_EQ(inspection.samplesPerChannel, c.samplesPerChannel);
        EXPECT_EQ(inspection.dataBytes, c.dataBytes);
        EXPECT_EQ(inspection.missingBytes, c.missingBytes);
        EXPECT_EQ(inspection.fileBytes, c.file.size());
        EXPECT_EQ(inspection.Seconds(), static_cast<double>(c.samplesPerChannel) / 8000);

        for (const OutputEncoding encoding : {OutputEncoding::Pcm16, OutputEncoding::ALaw}) {
            ConversionSettings settings;
            settings.encoding = encoding;
            const fs::path target = dir / (encoding == OutputEncoding::ALaw ? "alaw" : "pcm");
            const ConvertReport report = ConvertRecording(source, "call.wav", target, settings);
            if (RefusedAsInspected(c.state, inspection, report)) continue;
            ASSERT_EQ(report.outcome, ConvertOutcome::Converted) << report.reason;
            EXPECT_EQ(fs::file_size(target / "call.wav"), inspection.WavBytes(encoding == OutputEncoding::ALaw));
            EXPECT_EQ(report.cutShort.has_value(), c.state == RecordingState::Incomplete);
            EXPECT_EQ(report.headerNeverCompleted, c.state == RecordingState::NeverCompleted);
        }
    }
}

#ifdef CORVANE_TEST_SNDFILE

// A WAV file of speech-like audio as libsndfile writes it.
Bytes SoundFile(const fs::path& folder, int subtype, int channels, int rate, std::size_t frames) {
    const fs::path path = folder / "written.wav";
    EXPECT_TRUE(testing::WriteSndfileWav(path, subtype, channels, rate, testing::SpeechLike(channels, frames, rate)));
    const Bytes bytes = testing::ReadFile(path);
    fs::remove(path);
    return bytes;
}

// The size the data chunk of a RIFF/WAVE file states.
std::uint64_t DataChunkBytes(const Bytes& file) {
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = testing::Get32(file, at + 4);
        const auto id = file.begin() + static_cast<std::ptrdiff_t>(at);
        if (std::string(id, id + 4) == "data") return size;
        at += 8 + size + (size & 1);
    }
    return 0;
}

struct EncodingCase {
    int subtype;
    const char* codec;
    int channels;
    int rate;
    std::size_t frames;         // written
    // As libsndfile reads them back (whole blocks of the ADPCM codecs);
    // of GSM 6.10, the samples its fact chunk gives.
    std::uint64_t framesRead;
};

// With every encoding taken, a WAV file in another encoding is a recording
// at its own rate, and its inventory is what the run finds: the outputs
// of exactly the size given, behind the marked header of such a run's WAV
// outputs. Without, it stays a file a run passes over.
TEST(Inspect, OtherEncodingsAreRecordingsOnlyWithEveryEncoding) {
    const EncodingCase cases[] = {
        {SF_FORMAT_ALAW, "alaw", 1, 8000, 12000, 12000},
        {SF_FORMAT_ULAW, "ulaw", 2, 16000, 12000, 12000},
        {SF_FORMAT_GSM610, "gsm610", 1, 8000, 12000, 12000},
        {SF_FORMAT_IMA_ADPCM, "ima-adpcm", 2, 11025, 12000, 12120},
        {SF_FORMAT_MS_ADPCM, "ms-adpcm", 1, 8000, 12000, 12000},
        {SF_FORMAT_G721_32, "g721", 1, 8000, 12000, 12000},
        {SF_FORMAT_PCM_U8, "pcm-u8", 1, 22050, 12000, 12000},
        {SF_FORMAT_PCM_16, "pcm16", 2, 44100, 44100, 44100},
        {SF_FORMAT_PCM_24, "pcm24", 1, 48000, 12000, 12000},
        {SF_FORMAT_PCM_32, "pcm32", 2, 8000, 12000, 12000},
        {SF_FORMAT_FLOAT, "float32", 2, 22050, 12000, 12000},
        {SF_FORMAT_DOUBLE, "float64", 1, 8000, 12000, 12000},
    };
    TempFolder dir;
    for (const EncodingCase& c : cases) {
        const std::string label = std::string(c.codec) + ", " + std::to_string(c.channels) + " channel(s), " +
                                  std::to_string(c.rate) + " Hz";
        SCOPED_TRACE(label);
        const fs::path folder = dir / label;
        const Bytes file = SoundFile(dir.path(), c.subtype, c.channels, c.rate, c.frames);
        const fs::path source = folder / "in" / "call.wav";
        WriteFile(source, file);

        const Inspection inspection = InspectRecording(source, RecordingKinds::AllEncodings);
        ASSERT_EQ(inspection.state, RecordingState::Whole) << inspection.problem;
        EXPECT_EQ(inspection.CodecName(), c.codec);
        EXPECT_EQ(inspection.channels, c.channels);
        EXPECT_EQ(inspection.rate, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(inspection.samplesPerChannel, c.framesRead);
        EXPECT_DOUBLE_EQ(inspection.Seconds(), static_cast<double>(c.framesRead) / c.rate);
        EXPECT_EQ(inspection.dataBytes, DataChunkBytes(file));
        EXPECT_EQ(inspection.fileBytes, file.size());
        EXPECT_EQ(inspection.problem, "");
        for (const OutputEncoding encoding : {OutputEncoding::Pcm16, OutputEncoding::ALaw}) {
            ConversionSettings settings;
            settings.allEncodings = true;
            settings.encoding = encoding;
            const fs::path target = folder / (encoding == OutputEncoding::ALaw ? "alaw" : "pcm");
            const ConvertReport report = ConvertRecording(source, "call.wav", target, settings);
            ASSERT_EQ(report.outcome, ConvertOutcome::Converted) << report.reason;
            EXPECT_EQ(fs::file_size(target / "call.wav"), inspection.WavBytes(encoding == OutputEncoding::ALaw));
        }

        const Inspection speechOnly = InspectRecording(source);
        EXPECT_EQ(speechOnly.state, RecordingState::NotARecording);
        EXPECT_EQ(speechOnly.CodecName(), "");
        EXPECT_EQ(speechOnly.samplesPerChannel, 0u);
        EXPECT_EQ(speechOnly.dataBytes, 0u);
        EXPECT_EQ(speechOnly.encoding, "");
        const ConvertReport passedOver = ConvertRecording(source, "call.wav", folder / "speech", ConversionSettings{});
        EXPECT_EQ(passedOver.outcome, ConvertOutcome::NotARecording);
        EXPECT_EQ(speechOnly.problem, passedOver.reason);
    }
}

// What a run taking every encoding refuses or passes over, the inventory
// says with the run's own reason; speech is judged as before, and its WAV
// outputs carry that run's marked header too.
TEST(Inspect, WithEveryEncodingJudgesAsSuchARun) {
    TempFolder dir;
    struct Judged {
        const char* name;
        Bytes file;
        RecordingState state;
        const char* problem; // the start of the reason
    };
    const Judged cases[] = {
        {"three channels", SoundFile(dir.path(), SF_FORMAT_PCM_16, 3, 8000, 800), RecordingState::Damaged,
         "unsupported channel count 3"},
        {"an encoding libsndfile does not read (MPEG)",
         BuildRiff({{"fmt ", FormatPayload(0x0055, 1, 1, 0)}, {"data", RandomBytes(400, 8)}}),
         RecordingState::NotARecording, "not a recording in an encoding this program reads (format tag 0x0055)"},
        {"PCM that libsndfile cannot read", BuildRiff({{"fmt ", FormatPayload(0x0001, 0, 2, 16)}, {"data", Bytes(80)}}),
         RecordingState::Damaged, "cannot read the WAV file in format 0x0001: "},
        {"no chunk list", Bytes{'R', 'I', 'F', 'F', 0, 0}, RecordingState::Damaged, ""},
        {"whole G.729A, two channels", BuildRecording(kG729, 2, 3), RecordingState::Whole, ""},
        {"incomplete G.723.1",
         BuildRiff({{"fmt ", FormatPayload(kG7231, 1, 20, 0)}, {"data", RandomBytes(200, 9)}}, 400),
         RecordingState::Incomplete, ""},
    };
    for (const Judged& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.name;
        const fs::path source = folder / "in" / "call.wav";
        WriteFile(source, c.file);
        const Inspection inspection = InspectRecording(source, RecordingKinds::AllEncodings);
        EXPECT_EQ(inspection.state, c.state) << inspection.problem;
        EXPECT_EQ(inspection.problem.rfind(c.problem, 0), 0u) << inspection.problem;

        ConversionSettings settings;
        settings.allEncodings = true;
        const ConvertReport report = ConvertRecording(source, "call.wav", folder / "out", settings);
        if (RefusedAsInspected(c.state, inspection, report)) continue;
        ASSERT_EQ(report.outcome, ConvertOutcome::Converted) << report.reason;
        EXPECT_EQ(fs::file_size(folder / "out" / "call.wav"), inspection.WavBytes(false));
        EXPECT_EQ(inspection.WavBytes(false),
                  kMarkedWaveHeaderBytes + 2 * inspection.samplesPerChannel * inspection.channels);
        // The same recording without every encoding: the same audio behind a plain header.
        const Inspection speechOnly = InspectRecording(source);
        EXPECT_EQ(speechOnly.state, inspection.state);
        EXPECT_EQ(speechOnly.samplesPerChannel, inspection.samplesPerChannel);
        EXPECT_EQ(speechOnly.WavBytes(false) + kOutputMarkBytes, inspection.WavBytes(false));
    }
}

#endif

TEST(Inspect, NamesEveryStateAsTheReportsDo) {
    EXPECT_EQ(StateName(RecordingState::Whole), "whole");
    EXPECT_EQ(StateName(RecordingState::Incomplete), "incomplete");
    EXPECT_EQ(StateName(RecordingState::NeverCompleted), "never-completed");
    EXPECT_EQ(StateName(RecordingState::Damaged), "damaged");
    EXPECT_EQ(StateName(RecordingState::NotARecording), "not-a-recording");
}

} // namespace
} // namespace corvane::convert
