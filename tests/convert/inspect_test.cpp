/*
 * Runs the inspection of a file and a real conversion of the same file side by side and requires
 * them to agree. Cases() builds one small file for each situation together with the figures
 * expected of it; the main test writes it, inspects it, and then converts it once to 16-bit PCM
 * and once to A-law. The state decides what is compared afterwards: the reason text where the
 * conversion gives no output, the output size and the two report flags where it does.
 */
#include "convert/inspect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/recording.h"
#include "fixtures.h"

namespace corvane::convert {
namespace {

namespace fs = std::filesystem;
using testing::BuildRecording;
using testing::BuildRiff;
using testing::Bytes;
using testing::FormatPayload;
using testing::RandomBytes;
using testing::TempFolder;
using testing::WriteFile;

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

// Audio figures follow from whole frames: 10 bytes and 80 samples for G.729A, 20 bytes and 240
// samples for G.723.1. The 330 bytes of two-channel G.729A hold 16 frame pairs, so 1280 samples
// per channel with 10 bytes over; dataBytes still counts all 330.
std::vector<Case> Cases() {
    // G.729A, one channel, 250 bytes held, 1000 stated: 25 frames, 750 missing.
    const Bytes cut = BuildRiff({{"fmt ", FormatPayload(0x0083, 1, 10, 1)}, {"data", RandomBytes(250, 3)}}, 1000);
    // The sizes never filled in: the audio runs to the end of the file.
    const Bytes open = BuildRiff({{"fmt ", FormatPayload(0x0083, 2, 20, 1)}, {"data", RandomBytes(330, 4)}}, 0);
    // A trailing part of a G.723.1 frame pair counts for nothing.
    const Bytes ragged = BuildRiff({{"fmt ", FormatPayload(0xA100, 2, 40, 0)}, {"data", RandomBytes(439, 5)}});
    // The channel count is reported even though three channels make the file count as damaged,
    // while the sample and byte figures stay 0.
    const Bytes threeChannels = BuildRiff({{"fmt ", FormatPayload(0x0083, 3, 30, 1)}, {"data", RandomBytes(300, 6)}});
    const Bytes pcm = BuildRiff({{"fmt ", FormatPayload(0x0001, 1, 2, 16)}, {"data", RandomBytes(800, 7)}});
    const Bytes text{'h', 'e', 'l', 'l', 'o', '\n'};
    return {
        {"whole G.729A", BuildRecording(0x0083, 1, 3), RecordingState::Whole, "g729a", 1, 2400, 300, 0},
        {"whole G.723.1, two channels", BuildRecording(0xA100, 2, 2), RecordingState::Whole, "g7231", 2, 2400, 400, 0},
        {"ragged G.723.1", ragged, RecordingState::Whole, "g7231", 2, 2400, 439, 0},
        {"incomplete", cut, RecordingState::Incomplete, "g729a", 1, 2000, 250, 750},
        {"never completed", open, RecordingState::NeverCompleted, "g729a", 2, 1280, 330, 0},
        {"three channels", threeChannels, RecordingState::Damaged, "", 3, 0, 0, 0},
        {"text", text, RecordingState::Damaged, "", 0, 0, 0, 0},
        {"missing", {}, RecordingState::Damaged, "", 0, 0, 0, 0},
        {"PCM", pcm, RecordingState::NotARecording, "", 1, 0, 0, 0},
    };
}

// What the inventory says of a file is what a run finds: the same state,
// the same reason for a file it refuses or passes over, and outputs of
// exactly the size given.
TEST(Inspect, SaysWhatARunFinds) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const fs::path source = dir / "in" / "call.wav";
        // The missing file leaves its path free, and an empty `file` makes the expected fileBytes
        // 0 as well.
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
            switch (c.state) {
            case RecordingState::Damaged:
                EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
                EXPECT_EQ(inspection.problem, report.reason);
                break;
            case RecordingState::NotARecording:
                EXPECT_EQ(report.outcome, ConvertOutcome::NotARecording);
                EXPECT_EQ(inspection.problem, report.reason);
                break;
            // Whole, incomplete and never completed recordings all convert; the assertion stops
            // the test before file_size would throw on an output that is not there.
            default:
                ASSERT_EQ(report.outcome, ConvertOutcome::Converted) << report.reason;
                // For the incomplete case this is 44 + 2000 * 2 = 4044 bytes as PCM and 44 + 2000
                // = 2044 as A-law.
                EXPECT_EQ(fs::file_size(target / "call.wav"), inspection.WavBytes(encoding == OutputEncoding::ALaw));
                EXPECT_EQ(report.cutShort.has_value(), c.state == RecordingState::Incomplete);
                EXPECT_EQ(report.headerNeverCompleted, c.state == RecordingState::NeverCompleted);
            }
        }
    }
}

TEST(Inspect, NamesEveryStateAsTheReportsDo) {
    EXPECT_EQ(StateName(RecordingState::Whole), "whole");
    EXPECT_EQ(StateName(RecordingState::Incomplete), "incomplete");
    EXPECT_EQ(StateName(RecordingState::NeverCompleted), "never-completed");
    EXPECT_EQ(StateName(RecordingState::Damaged), "damaged");
    EXPECT_EQ(StateName(RecordingState::NotARecording), "not-a-recording");
}

} // namespace
} // namespace corvane::convert
