// `corvane2wav scan`: what a script reads from it, and that it writes nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "fixtures.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
namespace t = corvane::testing;
using t::Bytes;

// Parses each line as a JSON document of its own. nlohmann's parse throws on text that is not
// JSON, so a stray message or an empty line in the output fails the calling test.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// Six files covering five states; whole.wav and the file with the odd name are both whole. `dir`
// has to stay declared before `source`, whose initializer uses it.
struct Archive {
    t::TempFolder dir;
    fs::path source = dir / "archive";
    Archive() {
        t::WriteFile(source / "a" / "whole.wav", t::BuildRecording(0x0083, 2, 3));
        Bytes cut = t::BuildRecording(0xA100, 1, 4);
        // Takes 100 of the 400 audio bytes away while the header still announces 400, which is
        // what makes the file incomplete.
        cut.resize(cut.size() - 100);
        t::WriteFile(source / "a" / "cut.wav", cut);
        t::WriteFile(source / "open.wav",
                  t::BuildRiff({{"fmt ", t::FormatPayload(0x0083, 1, 10, 1)}, {"data", Bytes(200, 0x55)}}, 0));
        // Four bytes cannot hold even the 12-byte RIFF/WAVE header.
        t::WriteFile(source / "bad.wav", Bytes{'n', 'o', 'p', 'e'});
        t::WriteFile(source / "pcm.wav", t::BuildRiff({{"fmt ", t::FormatPayload(0x0001, 1, 2, 16)}, {"data", Bytes(80)}}));
        // The escape ends at the space, which is no hex digit. Byte 0xFF never occurs in UTF-8, so
        // this name cannot go into JSON as it stands.
        t::WriteFile(source / "\xff name.wav", t::BuildRecording(0x0083, 1, 1));
    }
};

TEST(CliScan, JsonGivesEveryFileAndTheSummaryWithTheirFieldsAndWritesNothing) {
    Archive archive;
    // Lists the whole temporary folder, so a file written beside the archive would show as well as
    // one inside it.
    const auto before = t::FilesBelow(archive.dir.path());
    const auto run = t::Cli("scan --json " + t::Quote(archive.source));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(t::FilesBelow(archive.dir.path()), before);
    const auto lines = JsonLines(run.out);
    // Six files and the summary; the fixed indexes below rely on this count.
    ASSERT_EQ(lines.size(), 7u);

    std::map<std::string, std::string> states;
    // Stops before the last line, the summary, which has none of these fields.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const auto& line = lines[i];
        for (const char* field : {"source", "codec", "channels", "seconds", "state"}) {
            EXPECT_TRUE(line.contains(field)) << field << " in " << line.dump();
        }
        const std::string source = line["source"];
        // Keyed by file name without its folder, which works because the six names differ.
        states[fs::path(source).filename().string()] = line["state"];
        // Two files are whole; the two channels single out whole.wav, whose 600 bytes last 0.3 s.
        if (line["state"] == "whole" && line["channels"] == 2) {
            EXPECT_EQ(line["codec"], "g729a");
            EXPECT_EQ(line["seconds"], 0.3);
        }
    }
    // The last key holds U+FFFD, the replacement character, where the name on disk has the byte
    // 0xFF.
    EXPECT_EQ(states, (std::map<std::string, std::string>{{"whole.wav", "whole"},
                                                          {"cut.wav", "incomplete"},
                                                          {"open.wav", "never-completed"},
                                                          {"bad.wav", "damaged"},
                                                          {"pcm.wav", "not-a-recording"},
                                                          {"\xef\xbf\xbd name.wav", "whole"}}));
    // Index 5 is the last file line: 0xFF sorts after the ASCII names.
    EXPECT_TRUE(lines[5].contains("source_hex")) << "a name that is not UTF-8 keeps its bytes";

    const auto& summary = lines.back().at("summary");
    EXPECT_EQ(summary.at("files"), 6);
    EXPECT_EQ(summary.at("states"), (nlohmann::json{{"whole", 2}, {"incomplete", 1}, {"never-completed", 1},
                                                   {"damaged", 1}, {"not-a-recording", 1}}));
    // G.729A: 0.3 s + 0.2 s + 0.1 s; G.723.1: 300 of 400 bytes, 15 slots.
    EXPECT_DOUBLE_EQ(summary.at("seconds_by_codec").at("g729a").get<double>(), 0.6);
    // A G.723.1 slot lasts 30 ms, so 15 slots of 20 bytes give 0.45 s.
    EXPECT_DOUBLE_EQ(summary.at("seconds_by_codec").at("g7231").get<double>(), 0.45);
    const auto& expected = summary.at("expected_bytes");
    for (const char* format : {"wav-pcm", "wav-alaw", "flac", "opus", "mp3"}) EXPECT_TRUE(expected.contains(format));
    // 44-byte headers and every sample: 2 x 2400 + 1600 + 800 + 3600.
    EXPECT_EQ(expected.at("wav-pcm"), 4 * 44 + 2 * (4800 + 1600 + 800 + 3600));
    // A-law takes one byte a sample where PCM takes two: 176 + 10800 = 10976 bytes against 176 +
    // 21600 = 21776.
    EXPECT_EQ(expected.at("wav-alaw"), 4 * 44 + 4800 + 1600 + 800 + 3600);
}

TEST(CliScan, ListsOnlyWhatIsNotWholeUnlessVerbose) {
    Archive archive;
    const auto quiet = t::Cli("scan " + t::Quote(archive.source));
    EXPECT_EQ(quiet.status, 0);
    // The 0.45 s of cut.wav are shown to one decimal, as 0.5.
    for (const char* shown : {"cut.wav: g7231, 1 channel, 0:00:00.5, 300 bytes of audio, incomplete (100 bytes missing)",
                              "open.wav: g729a, 1 channel, 0:00:00.2, 200 bytes of audio, never completed",
                              "bad.wav: damaged: "}) {
        EXPECT_NE(quiet.out.find(shown), std::string::npos) << shown << "\n" << quiet.out;
    }
    // The colon and space make this match a file's own line.
    EXPECT_EQ(quiet.out.find("whole.wav: "), std::string::npos);
    EXPECT_NE(quiet.out.find("scanned 6 files"), std::string::npos);

    const auto verbose = t::Cli("scan -v " + t::Quote(archive.source));
    EXPECT_NE(verbose.out.find("whole.wav: g729a, 2 channels, 0:00:00.3, 600 bytes of audio, whole"),
              std::string::npos);
    EXPECT_NE(verbose.out.find("pcm.wav: not a recording: not a G.729A or G.723.1 recording (format tag 0x0001)"),
              std::string::npos);
}

TEST(CliScan, FilesFromScansTheListedPathsOnly) {
    Archive archive;
    const fs::path list = archive.dir / "list.txt";
    // Spells two lines, a/cut.wav and ../x.wav; the second leads out of the archive folder.
    t::WriteFile(list, Bytes{'a', '/', 'c', 'u', 't', '.', 'w', 'a', 'v', '\n', '.', '.', '/', 'x', '.', 'w', 'a', 'v', '\n'});
    const auto run = t::Cli("scan --json --files-from " + t::Quote(list) + " " + t::Quote(archive.source));
    EXPECT_EQ(run.status, 1) << "a path outside SOURCE is refused";
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].at("state"), "incomplete");
    EXPECT_EQ(lines[1].at("state"), "refused");
    // The refused path has a line of its own but does not count among the files.
    EXPECT_EQ(lines[2].at("summary").at("files"), 1);
}

TEST(CliScan, BadUsageAndAnUnreadableSource) {
    t::TempFolder dir;
    // No source, two sources, an option scan does not take, and a folder that does not exist: each
    // ends with 2, not with the 1 of a refused list entry.
    for (const std::string& args : std::vector<std::string>{"scan", "scan a b", "scan --mono " + t::Quote(dir.path()),
                                   "scan " + t::Quote(dir / "missing")}) {
        EXPECT_EQ(t::Cli(args).status, 2) << args;
    }
}

} // namespace
} // namespace corvane::cli
