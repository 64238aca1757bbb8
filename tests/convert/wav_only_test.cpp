// A build without libsndfile writes WAV only: it offers none of the
// compressed formats, and a conversion asked for one fails and leaves
// nothing behind, while WAV is written as ever.
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/recording.h"
#include "fixtures.h"

namespace corvane::convert {
namespace {

using namespace testing::fixtures;

TEST(WavOnlyBuild, RefusesEveryCompressedFormatAndStillWritesWav) {
    TempFolder dir;
    WriteFile(dir / "rec.wav", BuildRecording(kG729, 2, 3));
    ConversionSettings settings;
    for (const OutputFormat format : {OutputFormat::Flac, OutputFormat::Opus, OutputFormat::Mp3}) {
        EXPECT_FALSE(OutputFormatAvailable(format));
        settings.format = format;
        const ConvertReport refused = ConvertRecording(dir / "rec.wav", "rec.wav", dir / "out", settings);
        EXPECT_FALSE(refused.Converted());
        EXPECT_EQ(refused.reason, "this build writes WAV only (built without libsndfile)");
        EXPECT_EQ(refused.failureReason, FailureReason::FormatUnavailable);
        EXPECT_TRUE(!std::filesystem::exists(dir / "out") || FilesBelow(dir / "out").empty());
    }
    EXPECT_TRUE(OutputFormatAvailable(OutputFormat::Wav));
    settings.format = OutputFormat::Wav;
    const ConvertReport written = ConvertRecording(dir / "rec.wav", "rec.wav", dir / "out", settings);
    EXPECT_TRUE(written.Converted()) << written.reason;
    EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{"rec.wav"});
}

} // namespace
} // namespace corvane::convert
