// `corvane2wav scan`: what a script reads from it, and that it writes nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "convert/settings.h"
#include "fixtures.h"
#include "json_lines.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
namespace t = corvane::testing;
using namespace t::fixtures;

using t::JsonLines;

struct Archive {
    t::TempFolder dir;
    fs::path source = dir / "archive";
    Archive() {
        t::WriteFile(source / "a" / "whole.wav", t::BuildRecording(t::kG729, 2, 3));
        Bytes cut = t::BuildRecording(t::kG7231, 1, 4);
        cut.erase(cut.end() - 100, cut.end());
        t::WriteFile(source / "a" / "cut.wav", cut);
        t::WriteFile(source / "open.wav",
                  t::BuildRiff({{"fmt ", t::FormatPayload(t::kG729, 1, 10, 1)}, {"data", Bytes(200, 0x55)}}, 0));
        t::WriteFile(source / "bad.wav", Bytes{'n', 'o', 'p', 'e'});
        t::WriteFile(source / "pcm.wav", t::BuildRiff({{"fmt ", t::FormatPayload(0x0001, 1, 2, 16)}, {"data", Bytes(80)}}));
        t::WriteFile(source / "\xff name.wav", t::BuildRecording(t::kG729, 1, 1));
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

// The bytes of every file below `folder`.
std::uintmax_t BytesBelow(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) bytes += entry.file_size();
    }
    return bytes;
}

// A G.729A call, an A-law WAV file of a G.723.1 call (as this program
// writes one) and a 44.1 kHz two-channel PCM file of speech samples (the
// G.729A decoder's output for a call, taken as audio at that rate).
struct MixedArchive {
    t::TempFolder dir;
    fs::path source = dir / "archive";
    std::size_t pcmFrames = 0;

    MixedArchive() {
        const fs::path vectors = fs::path(CORVANE_TEST_DATA_DIR) / "vectors";
        const Bytes g729 = t::ReadFile(vectors / "g729a" / "call_a.g729");
        t::WriteFile(source / "call.wav", t::BuildRiff({{"fmt ", t::FormatPayload(t::kG729, 1, 10, 1)}, {"data", g729}}));
        const Bytes g7231 = t::ReadFile(vectors / "g7231" / "call_a_vad.g7231");
        const fs::path talk = dir / "talk.wav";
        t::WriteFile(talk, t::BuildRiff({{"fmt ", t::FormatPayload(t::kG7231, 1, 20, 0)}, {"data", g7231}}));
        EXPECT_EQ(t::Cli("-q -e alaw " + t::Quote(talk) + " " + t::Quote(source / "alaw.wav")).status, 0);

        const Bytes speech = t::ReadFile(vectors / "g729a" / "call_a.pcm");
        pcmFrames = speech.size() / 2;
        Bytes format;
        t::Put16(format, 1);
        t::Put16(format, 2);
        t::Put32(format, 44100);
        t::Put32(format, 44100 * 4);
        t::Put16(format, 4);
        t::Put16(format, 16);
        Bytes data;
        for (std::size_t i = 0; i < pcmFrames; ++i) {
            for (const std::size_t at : {i, (i + pcmFrames / 2) % pcmFrames}) {
                data.insert(data.end(), {speech[2 * at], speech[2 * at + 1]});
            }
        }
        t::WriteFile(source / "studio.wav", t::BuildRiff({{"fmt ", format}, {"data", data}}));
    }
};

// scan -a names each encoding, sums up their lengths at their own rates,
// and expects the very bytes a run with -a writes.
TEST(CliScan, AllEncodingsScansAsSuchARunConverts) {
    if (!convert::OtherEncodingsAvailable()) GTEST_SKIP() << "this build reads no other encodings";
    MixedArchive archive;
    const auto run = t::Cli("scan -a --json " + t::Quote(archive.source));
    ASSERT_EQ(run.status, 0);
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 4u);
    std::map<std::string, std::string> codecs;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].at("state"), "whole");
        codecs[fs::path(lines[i].at("source").get<std::string>()).filename().string()] = lines[i].at("codec");
    }
    EXPECT_EQ(codecs, (std::map<std::string, std::string>{
                          {"call.wav", "g729a"}, {"alaw.wav", "alaw"}, {"studio.wav", "pcm16"}}));

    const auto& summary = lines.back().at("summary");
    const double pcmSeconds = static_cast<double>(archive.pcmFrames) / 44100;
    // call_a: 4445 G.729A frames; call_a_vad: 1481 G.723.1 slots.
    EXPECT_DOUBLE_EQ(summary.at("seconds_by_codec").at("g729a").get<double>(), 44.45);
    EXPECT_DOUBLE_EQ(summary.at("seconds_by_codec").at("alaw").get<double>(), 1481 * 0.03);
    EXPECT_DOUBLE_EQ(summary.at("seconds_by_codec").at("pcm16").get<double>(), pcmSeconds);
    EXPECT_EQ(summary.at("left_out").at("opus"), 1) << "Opus holds no 44.1 kHz";

    const fs::path wav = archive.dir / "wav";
    ASSERT_EQ(t::Cli("-q -a " + t::Quote(archive.source) + " " + t::Quote(wav)).status, 0);
    EXPECT_EQ(summary.at("expected_bytes").at("wav-pcm").get<std::uintmax_t>(), BytesBelow(wav));
    if (convert::OutputFormatAvailable(convert::OutputFormat::Flac)) {
        const fs::path flac = archive.dir / "flac";
        ASSERT_EQ(t::Cli("-q -a -f flac " + t::Quote(archive.source) + " " + t::Quote(flac)).status, 0);
        const auto written = static_cast<double>(BytesBelow(flac));
        EXPECT_NEAR(summary.at("expected_bytes").at("flac").get<double>(), written, 0.1 * written);
    }

    const auto text = t::Cli("scan -a -v " + t::Quote(archive.source));
    for (const std::string& shown :
         {"studio.wav: pcm16, 2 channels, 44100 Hz, " + std::string("0:00:08.1, ") +
              std::to_string(archive.pcmFrames * 4) + " bytes of audio, whole",
          std::string("alaw.wav: alaw, 1 channel, 8000 Hz, 0:00:44.4, ")}) {
        EXPECT_NE(text.out.find(shown), std::string::npos) << shown << "\n" << text.out;
    }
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
