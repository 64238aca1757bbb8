#include "convert/output_naming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::convert {
namespace {

namespace fs = std::filesystem;

constexpr OutputFormat kFormats[] = {OutputFormat::Wav, OutputFormat::Flac, OutputFormat::Opus, OutputFormat::Mp3};

// A flat run writes into the target, a mirrored one into the recording's
// sub-folder below it: the names are the same in both.
const fs::path kFolders[] = {"out", fs::path("out") / "2024" / "05"};

OutputNaming NamingFor(OutputFormat format, bool split) {
    ConversionSettings settings;
    settings.format = format;
    settings.splitChannels = split;
    return OutputNaming(settings);
}

// Only the extension of the name changes, and only for a format other than
// WAV; a split channel's "-1" or "-2" comes after the stem, before that
// extension. A one-channel recording keeps its one output when channels are
// split, and a two-channel one whose channels are not split keeps one too.
TEST(OutputNaming, OutputsTakeTheFormatsExtensionAndASplitChannelsSuffixBeforeIt) {
    struct Case {
        const char* name;
        OutputFormat format;
        bool split;
        std::uint16_t channels;
        std::vector<const char*> written;
    };
    const Case cases[] = {
        {"call.WAV", OutputFormat::Wav, false, 2, {"call.WAV"}},
        {"call.WAV", OutputFormat::Flac, false, 1, {"call.flac"}},
        {"c.wave", OutputFormat::Opus, false, 2, {"c.opus"}},
        {"a.b.wav", OutputFormat::Mp3, false, 1, {"a.b.mp3"}},
        {"readme", OutputFormat::Flac, false, 1, {"readme.flac"}},
        {".wav", OutputFormat::Flac, false, 1, {".wav.flac"}},
        {"call.WAV", OutputFormat::Wav, true, 2, {"call-1.WAV", "call-2.WAV"}},
        {"call.WAV", OutputFormat::Flac, true, 2, {"call-1.flac", "call-2.flac"}},
        {"a.b.wav", OutputFormat::Mp3, true, 2, {"a.b-1.mp3", "a.b-2.mp3"}},
        {"readme", OutputFormat::Opus, true, 2, {"readme-1.opus", "readme-2.opus"}},
        {"c.wave", OutputFormat::Wav, true, 2, {"c-1.wave", "c-2.wave"}},
        {"call.WAV", OutputFormat::Flac, true, 1, {"call.flac"}},
        {"call-1.wav", OutputFormat::Wav, true, 1, {"call-1.wav"}},
    };
    for (const Case& c : cases) {
        for (const fs::path& folder : kFolders) {
            SCOPED_TRACE(std::string(c.name) + (c.split ? ", split" : "") + ", " + std::to_string(c.channels) +
                         " channels, in " + folder.string());
            std::vector<fs::path> expected;
            for (const char* name : c.written) expected.push_back(folder / name);
            EXPECT_EQ(NamingFor(c.format, c.split).Written(folder, c.name, c.channels), expected);
        }
    }
}

// What the engine plans by holds for every recording: its possible outputs
// (which the engine chains candidates by before any header is read) are
// exactly those it writes with one channel or with two, each once, the
// first of them the primary one it is counted by; several are possible
// exactly when MayWriteSeveral says so; and a conversion never holds more
// files than FilesPerConversion (its recording and its outputs).
TEST(OutputNaming, EveryOutputARecordingWritesIsPlannedFor) {
    for (const OutputFormat format : kFormats) {
        for (const bool split : {false, true}) {
            const OutputNaming naming = NamingFor(format, split);
            for (const char* name : {"call.wav", "call-1.wav", "a.b.WAV", "readme", ".wav"}) {
                for (const fs::path& folder : kFolders) {
                    SCOPED_TRACE(std::string(name) + ", format " + std::to_string(static_cast<int>(format)) +
                                 (split ? ", split" : "") + ", in " + folder.string());
                    const std::vector<fs::path> possible = naming.Possible(folder, name);
                    ASSERT_FALSE(possible.empty());
                    EXPECT_EQ(possible.front(), naming.Primary(folder, name));
                    EXPECT_EQ(naming.MayWriteSeveral(), possible.size() > 1);
                    std::vector<fs::path> everyWritten;
                    std::size_t most = 0;
                    for (const std::uint16_t channels : {1, 2}) {
                        const std::vector<fs::path> written = naming.Written(folder, name, channels);
                        most = std::max(most, written.size());
                        EXPECT_EQ(naming.Splits(channels), written.size() == 2);
                        for (const fs::path& output : written) {
                            EXPECT_EQ(output.parent_path(), folder) << output;
                            if (std::find(everyWritten.begin(), everyWritten.end(), output) == everyWritten.end()) {
                                everyWritten.push_back(output);
                            }
                        }
                    }
                    std::vector<fs::path> sortedPossible = possible;
                    std::sort(sortedPossible.begin(), sortedPossible.end());
                    std::sort(everyWritten.begin(), everyWritten.end());
                    EXPECT_EQ(sortedPossible, everyWritten);
                    EXPECT_EQ(naming.FilesPerConversion(), 1 + most);
                }
            }
        }
    }
}

} // namespace
} // namespace corvane::convert
