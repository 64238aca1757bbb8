#include "convert/output_naming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

OutputNaming NamingFor(OutputFormat format, bool split, std::array<std::string, 2> names = {}) {
    ConversionSettings settings;
    settings.format = format;
    settings.splitChannels = split;
    settings.channelNames = std::move(names);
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

// Channel names take the place of the numbers after the stem, before the
// format's extension, and name nothing but split outputs: a one-channel
// recording, or a run that does not split, keeps its one name.
TEST(OutputNaming, ChannelNamesTakeThePlaceOfTheNumbers) {
    struct Case {
        const char* name;
        OutputFormat format;
        bool split;
        std::uint16_t channels;
        std::array<std::string, 2> names;
        std::vector<const char*> written;
    };
    const Case cases[] = {
        {"call.WAV", OutputFormat::Wav, true, 2, {"agent", "customer"}, {"call-agent.WAV", "call-customer.WAV"}},
        {"call.wav", OutputFormat::Flac, true, 2, {"agent", "customer"}, {"call-agent.flac", "call-customer.flac"}},
        {"a.b.wav", OutputFormat::Opus, true, 2, {"A", "B"}, {"a.b-A.opus", "a.b-B.opus"}},
        {"readme", OutputFormat::Mp3, true, 2, {"left", "right"}, {"readme-left.mp3", "readme-right.mp3"}},
        {"call.wav", OutputFormat::Wav, true, 2, {"2", "1"}, {"call-2.wav", "call-1.wav"}},
        {"call.wav", OutputFormat::Wav, true, 2, {"坐席", "客户"}, {"call-坐席.wav", "call-客户.wav"}},
        {"call.wav", OutputFormat::Wav, true, 2, {"a.b", "c d"}, {"call-a.b.wav", "call-c d.wav"}},
        {"call.wav", OutputFormat::Wav, true, 1, {"agent", "customer"}, {"call.wav"}},
        {"call.wav", OutputFormat::Flac, false, 2, {"agent", "customer"}, {"call.flac"}},
    };
    for (const Case& c : cases) {
        for (const fs::path& folder : kFolders) {
            SCOPED_TRACE(std::string(c.name) + ", " + c.names[0] + "," + c.names[1] + ", " +
                         std::to_string(c.channels) + " channels, in " + folder.string());
            std::vector<fs::path> expected;
            for (const char* name : c.written) expected.push_back(folder / fs::path(std::u8string(
                                                   reinterpret_cast<const char8_t*>(name))));
            const OutputNaming naming = NamingFor(c.format, c.split, c.names);
            EXPECT_EQ(naming.Written(folder, c.name, c.channels), expected);
            EXPECT_EQ(naming.ChannelName(1), c.names[0]);
            EXPECT_EQ(naming.ChannelName(2), c.names[1]);
        }
    }
    EXPECT_EQ(NamingFor(OutputFormat::Wav, true).ChannelName(2), "2");
}

// A name that could not stand in a file name on Linux or Windows, or that
// would give both channels one file, is refused with what is wrong.
TEST(OutputNaming, ChannelNamesThatCannotNameAFileAreRefused) {
    struct Case {
        std::vector<std::string> names;
        const char* problem; // nullptr: accepted
    };
    const Case cases[] = {
        {{"agent", "customer"}, nullptr},
        {{"Agent 1", "caller.b"}, nullptr},
        {{"坐席", "客户"}, nullptr},
        {{"agent"}, "two channel names are needed (first channel, second channel), not 1"},
        {{"a", "b", "c"}, "two channel names are needed (first channel, second channel), not 3"},
        {{"", "customer"}, "a channel name is empty"},
        {{"agent", ""}, "a channel name is empty"},
        {{"a/b", "c"}, "the channel name 'a/b' holds a path separator"},
        {{"a", "b\\c"}, "the channel name 'b\\c' holds a path separator"},
        {{"..", "b"}, "the channel name '..' is no file name"},
        {{".", "b"}, "the channel name '.' is no file name"},
        {{"a:b", "c"}, "the channel name 'a:b' holds ':', which Windows does not allow in file names"},
        {{"a", "b?"}, "the channel name 'b?' holds '?', which Windows does not allow in file names"},
        {{"a*", "b"}, "the channel name 'a*' holds '*', which Windows does not allow in file names"},
        {{"<a>", "b"}, "the channel name '<a>' holds '<', which Windows does not allow in file names"},
        {{"a|b", "c"}, "the channel name 'a|b' holds '|', which Windows does not allow in file names"},
        {{"\"a\"", "c"}, "the channel name '\"a\"' holds '\"', which Windows does not allow in file names"},
        {{"a\tb", "c"}, "the channel name 'a\tb' holds a control character"},
        {{"agent.", "c"}, "the channel name 'agent.' ends with a dot, which Windows drops from file names"},
        {{"agent", "c "}, "the channel name 'c ' ends with a space, which Windows drops from file names"},
        {{"agent", "agent"}, "the two channel names 'agent' and 'agent' are the same (also where case does not count)"},
        {{"Agent", "aGENT"}, "the two channel names 'Agent' and 'aGENT' are the same (also where case does not count)"},
    };
    for (const Case& c : cases) {
        const auto problem = OutputNaming::ChannelNamesProblem(c.names);
        if (c.problem == nullptr) {
            EXPECT_FALSE(problem) << *problem;
        } else {
            ASSERT_TRUE(problem) << c.problem;
            EXPECT_EQ(*problem, c.problem);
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
          for (const bool named : {false, true}) {
            const OutputNaming naming =
                named ? NamingFor(format, split, {"agent", "customer"}) : NamingFor(format, split);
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
}

} // namespace
} // namespace corvane::convert
