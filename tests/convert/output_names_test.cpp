// The name an output takes from its recording's: the format's extension and,
// with split channels, the channel's suffix.
#include "convert/output_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "convert/settings.h"

namespace corvane::convert {
namespace {

// Another format changes the extension of the name, and only it.
TEST(OutputFileName, OnlyTheExtensionOfTheNameChanges) {
    struct Case {
        const char* name;
        OutputFormat format;
        const char* output;
    };
    const Case cases[] = {
        {"call.WAV", OutputFormat::Wav, "call.WAV"},     {"call.WAV", OutputFormat::Flac, "call.flac"},
        {"c.wave", OutputFormat::Opus, "c.opus"},        {"a.b.wav", OutputFormat::Mp3, "a.b.mp3"},
        {"readme", OutputFormat::Flac, "readme.flac"},   {".wav", OutputFormat::Flac, ".wav.flac"},
    };
    for (const Case& c : cases) {
        ConversionSettings settings;
        settings.format = c.format;
        EXPECT_EQ(OutputFileName(c.name, settings), std::filesystem::path(c.output)) << c.name;
    }
}

// A channel's output name puts "-1" or "-2" after the stem, before the
// extension the output format gives.
TEST(OutputFileName, ChannelSuffixComesBeforeTheFormatsExtension) {
    struct Case {
        const char* name;
        OutputFormat format;
        unsigned channel;
        const char* output;
    };
    const Case cases[] = {
        {"call.WAV", OutputFormat::Wav, 0, "call.WAV"},    {"call.WAV", OutputFormat::Wav, 1, "call-1.WAV"},
        {"call.WAV", OutputFormat::Flac, 2, "call-2.flac"}, {"a.b.wav", OutputFormat::Mp3, 1, "a.b-1.mp3"},
        {"readme", OutputFormat::Opus, 2, "readme-2.opus"}, {"c.wave", OutputFormat::Wav, 2, "c-2.wave"},
    };
    for (const Case& c : cases) {
        ConversionSettings settings;
        settings.format = c.format;
        settings.splitChannels = true;
        EXPECT_EQ(OutputFileName(c.name, settings, c.channel), std::filesystem::path(c.output)) << c.name;
    }
}

} // namespace
} // namespace corvane::convert
