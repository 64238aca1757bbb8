#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "cli_run.h"
#include "convert/settings.h"
#include "fixtures.h"
#include "json_lines.h"

namespace corvane::cli {
namespace {

using testing::Cli;
using testing::ModificationTime;
using testing::SameTime;
using testing::SetModificationTime;
using testing::StatusesOf;
using testing::CliRun;
using testing::Quote;
using namespace testing::fixtures;

struct Tree {
    TempFolder dir;
    std::filesystem::path src = dir / "src";
    Tree() {
        WriteFile(src / "a.wav", BuildRecording(kG729, 1, 2, 1));
        WriteFile(src / "sub" / "b.wav", BuildRecording(kG7231, 2, 2, 2));
        WriteFile(src / "sub" / "pcm.wav",
                  testing::BuildRiff({{"fmt ", testing::FormatPayload(1, 1, 2, 16)}, {"data", testing::Bytes(10)}}));
        WriteFile(src / "notes.txt", {'x'});
    }
};

TEST(Cli, ExitStatusTellsTheOutcome) {
    Tree tree;
    WriteFile(tree.dir / "bad" / "broken.wav", testing::RandomBytes(300, 9));
    WriteFile(tree.dir / "bad" / "good.wav", BuildRecording(kG729, 1, 1, 3));
    struct Case {
        std::string args;
        int status;
    };
    const std::vector<Case> cases{
        {Quote(tree.src) + " " + Quote(tree.dir / "out"), 0},
        {"-q -j 1 " + Quote(tree.dir / "bad") + " " + Quote(tree.dir / "out2"), 3},
        {Quote(tree.dir / "missing") + " " + Quote(tree.dir / "out3"), 2},
        {Quote(tree.src), 2},
        {"--jobs 0 " + Quote(tree.src) + " " + Quote(tree.dir / "out4"), 2},
        {"--encoding mp3 " + Quote(tree.src) + " " + Quote(tree.dir / "out4"), 2},
        {"--bogus " + Quote(tree.src) + " " + Quote(tree.dir / "out4"), 2},
        {"--mono=no " + Quote(tree.src) + " " + Quote(tree.dir / "out4"), 2},
        {"--json=false " + Quote(tree.src) + " " + Quote(tree.dir / "out4"), 2},
        {"-m --split-channels " + Quote(tree.src) + " " + Quote(tree.dir / "out4"), 2},
        {"-rm " + Quote(tree.src) + " " + Quote(tree.dir / "out5"), 0},
        {"--help", 0},
        {"--version", 0},
        {"decode --help", 0},
        {"scan --help", 0},
        {"decode " + Quote(tree.src / "a.wav") + " " + Quote(tree.dir / "out4"), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Cli(c.args).status, c.status) << c.args;
    EXPECT_FALSE(std::filesystem::exists(tree.dir / "out4"));
    EXPECT_EQ(FilesBelow(tree.dir / "out2"), std::vector<std::string>{"good.wav"}) << "the failure leaves nothing";
    EXPECT_EQ(FilesBelow(tree.dir / "out5"), (std::vector<std::string>{"a.wav", "sub/b.wav"})) << "-rm mirrors";
    EXPECT_EQ(testing::Get16(ReadFile(tree.dir / "out5" / "sub" / "b.wav"), 22), 1) << "-rm mixes to mono";
}

// Failures come first, then the recordings converted though they end
// before their data size (a copy under way, a recorder's full disk); a
// recording whose header was never completed converts to its end, as a
// whole one.
TEST(Cli, SummaryNamesEveryFailureAndEveryRecordingCutShort) {
    TempFolder dir;
    WriteFile(dir / "in" / "ok.wav", BuildRecording(kG729, 1, 1, 3));
    WriteFile(dir / "in" / "broken.wav", testing::RandomBytes(300, 9));
    WriteFile(dir / "in" / "empty.wav", {});
    auto cut = BuildRecording(kG7231, 2, 3, 4);
    cut.erase(cut.end() - 250, cut.end());
    WriteFile(dir / "in" / "cut.wav", cut);
    auto crashed = BuildRecording(kG729, 2, 3, 5);
    std::fill(crashed.begin() + 40, crashed.begin() + 44, 0); // the data size
    WriteFile(dir / "in" / "crashed.wav", crashed);

    const CliRun run = Cli("-j 1 " + Quote(dir / "in") + " " + Quote(dir / "out"));
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.out.find("converted 3, failed 2 (damaged 2), passed over 0, incomplete 1 in"), std::string::npos)
        << run.out;
    const auto failed = run.out.find("  failed: " + (dir / "in" / "broken.wav").string() + ": ");
    EXPECT_NE(failed, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("empty.wav: empty file"), std::string::npos) << run.out;
    const auto incomplete = run.out.find("\n  incomplete: " + (dir / "in" / "cut.wav").string() +
                                         ": the recording ends before its data size (350 of 600 bytes)\n");
    EXPECT_NE(incomplete, std::string::npos) << run.out;
    EXPECT_GT(incomplete, failed) << run.out;
    EXPECT_EQ(ReadFile(dir / "out" / "crashed.wav").size(), 44u + 3 * 3200) << "the whole call, both channels";

    const CliRun json = Cli("-j 1 --json " + Quote(dir / "in") + " " + Quote(dir / "json"));
    std::map<std::string, bool> incompleteOf;
    for (const std::string& line : testing::LinesOf(json.out)) {
        if (line.find("\"incomplete\":true") != std::string::npos) incompleteOf[line.substr(0, line.find(','))] = true;
    }
    EXPECT_EQ(incompleteOf.size(), 1u) << json.out;
    EXPECT_NE(json.out.find("cut.wav\",\"output\""), std::string::npos);
    EXPECT_NE(json.out.find("\"up_to_date\":0,\"incomplete\":1,"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("the header was never completed: the audio is taken to the end of the file"),
              std::string::npos)
        << json.out;
}

// Only recordings share an output: a file that is passed over or refused for
// its own fault never loses to one, and never makes one lose.
TEST(Cli, OnlyRecordingsJoinASameOutputChain) {
    TempFolder dir;
    const auto in = dir / "in";
    WriteFile(in / "x" / "a.wav",
              testing::BuildRiff({{"fmt ", testing::FormatPayload(1, 1, 2, 16)}, {"data", testing::Bytes(10)}}));
    WriteFile(in / "y" / "a.wav", BuildRecording(kG729, 1, 1, 4));
    WriteFile(in / "x" / "b.wav", testing::BuildRiff({{"fmt ", testing::FormatPayload(testing::kG729, 1, 10, 1)}}));
    WriteFile(in / "y" / "b.wav", BuildRecording(kG729, 1, 1, 5));
    for (const std::string options : {"", "--split-channels", "-r"}) {
        SCOPED_TRACE(options);
        const auto out = dir / ("out" + std::to_string(options.size()));
        const CliRun run = Cli("-j 1 -v " + options + " " + Quote(in) + " " + Quote(out));
        EXPECT_EQ(run.status, 3) << run.out;
        EXPECT_NE(run.out.find((in / "x" / "a.wav").string() + ": passed-over"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find((in / "y" / "a.wav").string() + ": converted"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find((in / "x" / "b.wav").string() + ": failed: no 'data' chunk"), std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("same output"), std::string::npos) << run.out;
    }
}

TEST(Cli, JsonReportIsAllThatStandardOutputCarries) {
    Tree tree;
    const CliRun run = Cli("--json -r -j 3 " + Quote(tree.src) + " " + Quote(tree.dir / "out"));
    ASSERT_EQ(run.status, 0);
    std::map<std::string, int> statuses;
    int summaries = 0;
    for (const std::string& line : testing::LinesOf(run.out)) {
        ASSERT_TRUE(line.starts_with("{") && line.ends_with("}")) << line;
        if (line.starts_with("{\"summary\"")) {
            ++summaries;
            EXPECT_NE(line.find("\"converted\":2,\"failed\":0,\"passed_over\":1"), std::string::npos) << line;
            continue;
        }
        const auto at = line.find("\"status\":\"");
        ASSERT_NE(at, std::string::npos) << line;
        ++statuses[line.substr(at + 10, line.find('"', at + 10) - at - 10)];
    }
    EXPECT_EQ(summaries, 1);
    EXPECT_EQ(statuses, (std::map<std::string, int>{{"converted", 2}, {"passed-over", 1}}));
    EXPECT_EQ(FilesBelow(tree.dir / "out"), (std::vector<std::string>{"a.wav", "sub/b.wav"}));
}

TEST(Cli, FilesFromConvertsOnlyTheListedPathsInsideSource) {
    Tree tree;
    WriteFile(tree.dir / "outside.wav", BuildRecording(kG729, 1, 1, 4));
    WriteFile(tree.dir / "list", testing::Bytes{});
    {
        std::ofstream list(tree.dir / "list");
        list << "sub/b.wav\r\n\n../outside.wav\n/etc/passwd\n";
    }
    const CliRun run = Cli("-r --files-from " + Quote(tree.dir / "list") + " " + Quote(tree.src) + " " +
                        Quote(tree.dir / "out"));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(FilesBelow(tree.dir / "out"), std::vector<std::string>{"sub/b.wav"});
    EXPECT_NE(run.out.find("../outside.wav: listed path is not inside SOURCE"), std::string::npos) << run.out;
}

// Lists as other tools write them: a byte-order mark before the first
// line (Windows editors), absolute paths (find /archive), also through a
// link to SOURCE; a folder listed is refused as one, whichever way it is
// written.
TEST(Cli, FilesFromTakesAbsolutePathsInsideSourceAndRefusesFolders) {
    Tree tree;
    WriteFile(tree.src / "c.wav", BuildRecording(kG729, 1, 1, 5));
    WriteFile(tree.dir / "outside.wav", BuildRecording(kG729, 1, 1, 6));
    std::filesystem::create_directory_symlink(tree.src, tree.dir / "link");
    struct Line {
        std::string text;
        std::string refusal; // empty: converted
    };
    const std::vector<Line> lines{
        {"\xEF\xBB\xBF" "a.wav", ""},
        {(tree.src / "sub" / "b.wav").string(), ""},
        {(tree.dir / "link" / "c.wav").string(), ""},
        {(tree.dir / "outside.wav").string(), "not inside SOURCE"},
        {"sub", "a folder"},
        {"sub/", "a folder"},
        {".", "a folder"},
        {(tree.src / "sub").string() + "/", "a folder"},
        {tree.src.string(), "a folder"},
    };
    {
        std::ofstream list(tree.dir / "list", std::ios::binary);
        for (const Line& line : lines) list << line.text << "\n";
    }
    const CliRun run =
        Cli("-r --files-from " + Quote(tree.dir / "list") + " " + Quote(tree.src) + " " + Quote(tree.dir / "out"));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("converted 3, failed 6,"), std::string::npos) << run.out;
    EXPECT_EQ(FilesBelow(tree.dir / "out"), (std::vector<std::string>{"a.wav", "c.wav", "sub/b.wav"}));
    for (const Line& line : lines) {
        if (line.refusal.empty()) continue;
        EXPECT_NE(run.out.find("  failed: " + line.text + ": listed path is " + line.refusal + "\n"), std::string::npos)
            << line.text << "\n" << run.out;
    }
}

// A list is read twice (once to find the outputs that several listed
// paths share, once to convert), standard input once: both ways give the
// collision rule of a walk, across lines and for one file listed twice.
TEST(Cli, FilesFromKeepsTheLastOfTheListedPathsWithOneOutput) {
    TempFolder dir;
    WriteFile(dir / "src" / "x" / "call.wav", BuildRecording(kG729, 1, 2, 1));
    WriteFile(dir / "src" / "y" / "call.wav", BuildRecording(kG7231, 1, 2, 2));
    {
        std::ofstream list(dir / "list");
        list << "x/call.wav\ny/call.wav\nx/./call.wav\n";
    }
    struct Case {
        std::string options;
        std::string summary;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases{
        {"-r ", "converted 3, failed 0,", {"x/call.wav", "y/call.wav"}},
        {"", "converted 2, failed 1,", {"call.wav"}},
    };
    const std::string lost = "  failed: " + (dir / "src" / "y" / "call.wav").string() + ": same output as " +
                             (dir / "src" / "x" / "call.wav").string();
    int run = 0;
    for (const Case& c : cases) {
        for (const std::string& list : {"--files-from " + Quote(dir / "list"), "--files-from - < " + Quote(dir / "list")}) {
            SCOPED_TRACE(c.options + list);
            const auto out = dir / ("out" + std::to_string(run++));
            const CliRun result = Cli(c.options + list + " " + Quote(dir / "src") + " " + Quote(out));
            EXPECT_NE(result.out.find(c.summary), std::string::npos) << result.out;
            EXPECT_EQ(result.out.find(lost) != std::string::npos, c.options.empty()) << result.out;
            EXPECT_EQ(FilesBelow(out), c.files);
            if (c.options.empty()) {
                EXPECT_EQ(ReadFile(out / "call.wav"), ReadFile(dir / "out0" / "x" / "call.wav")) << "x is kept";
            }
        }
    }
}

// However many jobs, a run keeps within the files the system lets it open:
// with a hard limit as low as 32 every file of a tree is converted, split,
// and every folder listed; a soft limit alone is raised to the hard one.
TEST(Cli, AnyNumberOfJobsConvertsEveryFileWithinALowOpenFileLimit) {
    TempFolder dir;
    for (int i = 0; i < 240; ++i) {
        std::string folder = "d", name = "c";
        folder += std::to_string(i / 20);
        name += std::to_string(i);
        name += ".wav";
        WriteFile(dir / "src" / folder / name,
                  BuildRecording(kG729, static_cast<std::uint16_t>(1 + i % 2), 1, static_cast<std::uint32_t>(i)));
    }
    int run = 0;
    for (const std::string limit : {"ulimit -S -n 32 && ", "ulimit -S -n 32 && ulimit -H -n 32 && "}) {
        for (const std::string jobs : {"-j1", "-j256"}) {
            SCOPED_TRACE(limit + jobs);
            const auto out = dir / ("out" + std::to_string(run++));
            const CliRun result = Cli("-r --split-channels " + jobs + " " + Quote(dir / "src") + " " + Quote(out), limit);
            EXPECT_EQ(result.status, 0) << result.out;
            EXPECT_NE(result.out.find("converted 240, failed 0,"), std::string::npos) << result.out;
            EXPECT_EQ(FilesBelow(out).size(), 360u);
        }
    }
}

// A chain of folders whose full path outgrows what the system can open,
// built and removed through folder handles.
class TooDeepChain {
public:
    // Goes 150 levels down, handing the system one short name at a time relative to the folder
    // just opened. Each level adds 30 bytes and a slash, 4650 in all, which is beyond the 4096
    // bytes Linux takes in one path.
    TooDeepChain(const std::filesystem::path& top, const testing::Bytes& recording) {
        fds_.push_back(::open(top.c_str(), O_DIRECTORY | O_RDONLY));
        for (int level = 0; level < 150; ++level) {
            ::mkdirat(fds_.back(), kName, 0777);
            fds_.push_back(::openat(fds_.back(), kName, O_DIRECTORY | O_RDONLY));
        }
        const int file = ::openat(fds_.back(), "deep.wav", O_CREAT | O_WRONLY, 0666);
        // The check does not abort, since gtest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_EQ(::write(file, recording.data(), recording.size()), static_cast<ssize_t>(recording.size()));
        ::close(file);
    }
    // Works from the bottom up, because a folder can be removed only when it is empty: first the
    // file, then each folder through its parent's handle.
    ~TooDeepChain() {
        ::unlinkat(fds_.back(), "deep.wav", 0);
        // Ends at index 1, since index 0 is the folder the caller passed in, which is closed but
        // not removed.
        for (std::size_t i = fds_.size() - 1; i > 0; --i) {
            ::close(fds_[i]);
            ::unlinkat(fds_[i - 1], kName, AT_REMOVEDIR);
        }
        ::close(fds_[0]);
    }

private:
    static constexpr const char* kName = "folder-with-a-thirty-byte-name";
    // The open folders from the top down, each the parent of the next. They stay open for the
    // object's lifetime, because the destructor has no other way to reach the lower levels.
    std::vector<int> fds_;
};

TEST(Cli, AFolderThatCannotBeListedIsAFailure) {
    Tree tree;
    const TooDeepChain chain(tree.src, BuildRecording(kG729, 1, 1, 5));
    const CliRun run = Cli(Quote(tree.src) + " " + Quote(tree.dir / "out"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("cannot list the folder"), std::string::npos) << run.out;
    EXPECT_EQ(FilesBelow(tree.dir / "out"), (std::vector<std::string>{"a.wav", "b.wav"})) << "the rest converts";
}

TEST(Cli, OneRecordingToAFileOrAFolder) {
    Tree tree;
    // The folder x does not exist yet; the run has to create it for the named file.
    ASSERT_EQ(Cli(Quote(tree.src / "a.wav") + " " + Quote(tree.dir / "x" / "named.wav")).status, 0);
    std::filesystem::create_directories(tree.dir / "folder");
    // An existing folder as the target keeps the recording's own name.
    ASSERT_EQ(Cli("-e ulaw " + Quote(tree.src / "a.wav") + " " + Quote(tree.dir / "folder")).status, 0);
    EXPECT_EQ(FilesBelow(tree.dir / "x"), std::vector<std::string>{"named.wav"});
    EXPECT_EQ(FilesBelow(tree.dir / "folder"), std::vector<std::string>{"a.wav"});
    // Mu-law takes one byte a sample: two units of 800 samples after the header.
    EXPECT_EQ(ReadFile(tree.dir / "folder" / "a.wav").size(), 44u + 2 * 800);
}

TEST(Cli, OutputsKeepTheRecordingsTimeUnlessTurnedOff) {
    TempFolder dir;
    WriteFile(dir / "in" / "a.wav", BuildRecording(kG729, 1, 1, 3));
    const struct timespec recorded {1'000'000'000, 123'456'789};
    SetModificationTime(dir / "in" / "a.wav", recorded);
    struct Case {
        std::string options;
        bool kept;
    };
    for (const Case& c : {Case{"", true}, Case{"-e alaw -m", true}, Case{"--no-keep-time", false}}) {
        const auto out = dir / ("out" + std::to_string(c.kept) + std::to_string(c.options.size()));
        ASSERT_EQ(Cli(c.options + " " + Quote(dir / "in") + " " + Quote(out)).status, 0) << c.options;
        EXPECT_EQ(SameTime(ModificationTime(out / "a.wav"), recorded), c.kept) << c.options;
    }
    EXPECT_TRUE(SameTime(ModificationTime(dir / "in" / "a.wav"), recorded)) << "the recording is untouched";
}

// --format: every output takes the format's extension, and with it keeps
// its recording's time, updates by it and collides by it.
TEST(Cli, CompressedFormatsNameTheirOutputsByTheirExtension) {
    Tree tree;
    WriteFile(tree.src / "sub" / "a.WAV", BuildRecording(kG729, 2, 1, 5)); // a.flac too, when flat
    const struct timespec recorded {1'000'000'000, 123'456'789};
    SetModificationTime(tree.src / "a.wav", recorded);
    for (const std::string format : {"flac", "opus", "mp3"}) {
        if (!convert::OutputFormatAvailable(format == "flac"   ? convert::OutputFormat::Flac
                                            : format == "opus" ? convert::OutputFormat::Opus
                                                               : convert::OutputFormat::Mp3)) {
            continue;
        }
        const std::string ext = "." + format;
        const auto out = tree.dir / ("out-" + format);
        const CliRun run = Cli("-r -m -f " + format + " " + Quote(tree.src) + " " + Quote(out));
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"a" + ext, "sub/a" + ext, "sub/b" + ext})) << format;
        EXPECT_TRUE(SameTime(ModificationTime(out / ("a" + ext)), recorded)) << format;
        const CliRun again = Cli("-r -m -u --format=" + format + " " + Quote(tree.src) + " " + Quote(out));
        EXPECT_NE(again.out.find("converted 0, failed 0, passed over 1, up to date 3"), std::string::npos)
            << format << ": " << again.out;

        // Flat, a.wav and sub/a.WAV share one output: one is kept, the other fails.
        const auto flat = tree.dir / ("flat-" + format);
        const CliRun shared = Cli("-f " + format + " " + Quote(tree.src) + " " + Quote(flat));
        EXPECT_EQ(shared.status, 1) << format;
        EXPECT_NE(shared.out.find("same output as"), std::string::npos) << format << ": " << shared.out;
        EXPECT_EQ(FilesBelow(flat), (std::vector<std::string>{"a" + ext, "b" + ext})) << format;

        // One recording to a named file: a name of no known format takes the
        // format's extension; one that names another format contradicts -f;
        // without -f the name's extension says the format.
        ASSERT_EQ(Cli("-f " + format + " " + Quote(tree.src / "a.wav") + " " + Quote(tree.dir / "one" / "x.out")).status,
                  0);
        EXPECT_TRUE(std::filesystem::exists(tree.dir / "one" / ("x" + ext))) << format;
        EXPECT_EQ(Cli("-f " + format + " " + Quote(tree.src / "a.wav") + " " + Quote(tree.dir / "one" / "y.wav")).status,
                  2);
        EXPECT_FALSE(std::filesystem::exists(tree.dir / "one" / "y.wav")) << format;
        EXPECT_FALSE(std::filesystem::exists(tree.dir / "one" / ("y" + ext))) << format;
        ASSERT_EQ(Cli(Quote(tree.src / "a.wav") + " " + Quote(tree.dir / "one" / ("z" + ext))).status, 0);
        EXPECT_EQ(ReadFile(tree.dir / "one" / ("z" + ext)), ReadFile(tree.dir / "one" / ("x" + ext))) << format;
    }
    const CliRun refused = Cli("-f flac -e alaw " + Quote(tree.src) + " " + Quote(tree.dir / "never"));
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(std::filesystem::exists(tree.dir / "never"));
}

// -u converts what is missing or older, to the last nanosecond, and leaves
// the rest alone as up to date; a second run over an unchanged archive
// converts nothing.
TEST(Cli, UpdateConvertsOnlyOutputsThatAreMissingOrOlder) {
    Tree tree;
    const auto out = tree.dir / "out";
    ASSERT_EQ(Cli("-r " + Quote(tree.src) + " " + Quote(out)).status, 0);
    WriteFile(tree.src / "c.wav", BuildRecording(kG729, 1, 1, 4));                // new: no output yet
    struct timespec newer = ModificationTime(out / "sub" / "b.wav");
    newer.tv_nsec = newer.tv_nsec == 999'999'999 ? 0 : newer.tv_nsec + 1;          // changed a moment after
    if (newer.tv_nsec == 0) ++newer.tv_sec;
    SetModificationTime(tree.src / "sub" / "b.wav", newer);
    const auto outputA = ModificationTime(out / "a.wav");

    const CliRun update = Cli("-u -r --json " + Quote(tree.src) + " " + Quote(out));
    EXPECT_EQ(update.status, 0) << update.out;
    EXPECT_EQ(StatusesOf(update.out), (std::map<std::string, std::string>{
                                          {"a.wav", "up-to-date"}, {"b.wav", "converted"},
                                          {"c.wav", "converted"}, {"pcm.wav", "passed-over"}}));
    EXPECT_NE(update.out.find("\"converted\":2,\"failed\":0,\"passed_over\":1,"), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("\"up_to_date\":1,"), std::string::npos) << update.out;
    EXPECT_TRUE(SameTime(ModificationTime(out / "a.wav"), outputA)) << "an up-to-date output is not written";
    EXPECT_TRUE(SameTime(ModificationTime(out / "sub" / "b.wav"), newer));

    const CliRun again = Cli("--update -r " + Quote(tree.src) + " " + Quote(out));
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("converted 0, failed 0, passed over 1, up to date 3"), std::string::npos) << again.out;

    // Outputs made without the recordings' times do not carry them: converted
    // again. An update run that would not keep the times is refused.
    ASSERT_EQ(Cli("--no-keep-time " + Quote(tree.src) + " " + Quote(tree.dir / "flat")).status, 0);
    const CliRun plain = Cli("-u " + Quote(tree.src) + " " + Quote(tree.dir / "flat"));
    EXPECT_NE(plain.out.find("converted 3, failed 0, passed over 1, up to date 0"), std::string::npos) << plain.out;
    const CliRun refused = Cli("-u --no-keep-time " + Quote(tree.src) + " " + Quote(tree.dir / "flat"));
    EXPECT_EQ(refused.status, 2);
}

// An output is up to date only when it is exactly what the run would write:
// its recording's time and, as WAV, the size and header of this run's
// conversion. Each way an output that is older, foreign or made otherwise
// could pass for up to date is converted again.
TEST(Cli, UpdateNeverKeepsAStaleOrForeignOutput) {
    const struct timespec recorded {1'500'000'000, 250'000'000};
    const auto write = [&](const std::filesystem::path& path, const testing::Bytes& bytes) {
        WriteFile(path, bytes);
        SetModificationTime(path, recorded);
    };
    const auto whole = BuildRecording(kG729, 1, 4, 11);
    auto halfCopied = whole;
    halfCopied.erase(halfCopied.end() - 200, halfCopied.end());
    struct Case {
        std::string what;
        std::function<void(const std::filesystem::path& in)> before; // the first run's recordings
        std::string first;                                            // its options
        std::function<void(const std::filesystem::path& in)> between; // what changes before the update
        std::string update;                                           // its options (with -u)
        std::map<std::string, std::string> statuses;                  // of the update
    };
    const std::vector<Case> cases{
        {"a copy completed and given back its older time",
         [&](const auto& in) { write(in / "a.wav", halfCopied); }, "",
         [&](const auto& in) { write(in / "a.wav", whole); }, "", {{"a.wav", "converted"}}},
        {"the output of a removed recording of the same name",
         [&](const auto& in) {
             write(in / "x" / "a.wav", BuildRecording(kG729, 1, 2, 12));
             write(in / "y" / "a.wav", BuildRecording(kG729, 1, 3, 13));
         },
         "", [&](const auto& in) { std::filesystem::remove(in / "y" / "a.wav"); }, "", {{"a.wav", "converted"}}},
        {"the output of a removed recording of the same output name, FLAC",
         [&](const auto& in) {
             write(in / "b.wav", BuildRecording(kG729, 1, 2, 14));
             WriteFile(in / "b.wave", BuildRecording(kG729, 1, 3, 15));
         },
         "-f flac", [&](const auto& in) { std::filesystem::remove(in / "b.wave"); }, "-f flac",
         {{"b.wav", "converted"}}},
        {"a channel of a removed split recording",
         [&](const auto& in) {
             write(in / "c-1.wav", BuildRecording(kG729, 1, 3, 16));
             write(in / "c.wav", BuildRecording(kG729, 2, 2, 17));
         },
         "--split-channels", [&](const auto& in) { std::filesystem::remove(in / "c.wav"); }, "--split-channels",
         {{"c-1.wav", "converted"}}},
        {"another encoding", [&](const auto& in) { write(in / "d.wav", whole); }, "-e ulaw", [](const auto&) {}, "",
         {{"d.wav", "converted"}}},
        {"mixed, then both channels", [&](const auto& in) { write(in / "e.wav", BuildRecording(kG7231, 2, 2, 18)); },
         "-m", [](const auto&) {}, "", {{"e.wav", "converted"}}},
        {"unchanged", [&](const auto& in) { write(in / "f.wav", BuildRecording(kG7231, 2, 2, 18)); }, "-e alaw -m",
         [](const auto&) {}, "-m -e alaw", {{"f.wav", "up-to-date"}}},
    };
    for (const Case& c : cases) {
        if (c.first.find("flac") != std::string::npos && !convert::OutputFormatAvailable(convert::OutputFormat::Flac)) {
            continue;
        }
        SCOPED_TRACE(c.what);
        TempFolder dir;
        c.before(dir / "in");
        Cli("-j 1 " + c.first + " " + Quote(dir / "in") + " " + Quote(dir / "out"));
        c.between(dir / "in");
        const CliRun update = Cli("-u -j 1 --json " + c.update + " " + Quote(dir / "in") + " " + Quote(dir / "out"));
        EXPECT_EQ(update.status, 0) << update.out;
        EXPECT_EQ(StatusesOf(update.out), c.statuses) << update.out;
    }
}

// What stands at an output path and is newer than the recording is up to
// date only when it is not a recording: a recording there is still refused.
// Of files that share an output (flat), the one a full run keeps decides;
// when that one is no recording, the others are converted again.
TEST(Cli, UpdateNeverTakesARecordingForAnOutput) {
    TempFolder dir;
    const auto in = dir / "in";
    WriteFile(in / "p" / "mixed.wav", BuildRecording(kG729, 1, 1, 4));
    WriteFile(in / "q" / "mixed.wav",
              testing::BuildRiff({{"fmt ", testing::FormatPayload(1, 1, 2, 16)}, {"data", testing::Bytes(10)}}));
    WriteFile(in / "x" / "same.wav", BuildRecording(kG729, 1, 1, 5));
    WriteFile(in / "y" / "same.wav", BuildRecording(kG729, 1, 1, 6));
    WriteFile(in / "z.wav", BuildRecording(kG729, 1, 1, 7));
    const auto foreign = BuildRecording(kG7231, 1, 1, 8);
    WriteFile(dir / "out" / "z.wav", foreign);
    struct timespec newer = ModificationTime(in / "z.wav");
    ++newer.tv_sec;
    SetModificationTime(dir / "out" / "z.wav", newer);

    ASSERT_EQ(Cli("-j 1 " + Quote(in) + " " + Quote(dir / "out")).status, 1);
    const CliRun update = Cli("-u -j 1 -v " + Quote(in) + " " + Quote(dir / "out"));
    EXPECT_EQ(update.status, 1);
    const std::vector<std::pair<std::filesystem::path, std::string>> expected{
        {in / "p" / "mixed.wav", ": up-to-date"}, // the PCM file beside it never had an output
        {in / "q" / "mixed.wav", ": passed-over"},
        {in / "x" / "same.wav", ": failed: same output as"},
        {in / "y" / "same.wav", ": up-to-date"},
        {in / "z.wav", ": failed: would replace the recording"},
    };
    for (const auto& [source, line] : expected) {
        EXPECT_NE(update.out.find(source.string() + line), std::string::npos) << source << "\n" << update.out;
    }
    EXPECT_EQ(ReadFile(dir / "out" / "z.wav"), foreign);
}

TEST(Cli, TargetEqualToSourceNeverTouchesTheRecordings) {
    Tree tree;
    const auto before = ReadFile(tree.src / "a.wav");
    EXPECT_EQ(Cli("--mirror " + Quote(tree.src) + " " + Quote(tree.src)).status, 2) << "refused as bad usage";
    EXPECT_EQ(Cli(Quote(tree.src) + " " + Quote(tree.src / "sub" / "..")).status, 2) << "by any spelling";
    EXPECT_EQ(ReadFile(tree.src / "a.wav"), before);
    EXPECT_EQ(FilesBelow(tree.src), (std::vector<std::string>{"a.wav", "notes.txt", "sub/b.wav", "sub/pcm.wav"}));
}

// `corvane2wav decode` gives the reference decoders' samples and, for
// G.729A, their standard output (the LSP warnings) byte for byte.
TEST(Cli, DecodeCommandMatchesTheReferenceDecoders) {
    struct Case {
        const char* codec;
        const char* vector; // below tests/data/vectors
        const char* standardOutput;
    };
    const Case cases[] = {
        {"g729a", "g729a/lspwarn", "g729a/lspwarn.stdout.txt"},
        {"g729a", "g729a/speech", nullptr},
        {"g7231", "g7231/speech63_vad", nullptr},
        {"g7231", "g7231/call_a_vad", nullptr},
    };
    const std::filesystem::path vectors = std::filesystem::path(CORVANE_TEST_DATA_DIR) / "vectors";
    const TempFolder dir;
    for (const Case& c : cases) {
        const std::filesystem::path base = vectors / c.vector;
        // One output path serves all the cases, so each decode replaces the result of the one
        // before.
        const std::filesystem::path output = dir / "out.wav";
        // The input's extension follows the codec. One side of the comparison is a std::string
        // because two C strings would be compared by address.
        const CliRun run = Cli(std::string("decode --codec ") + c.codec + " " +
                               Quote(base.string() + (c.codec == std::string("g729a") ? ".g729" : ".g7231")) + " " +
                               Quote(output));
        ASSERT_EQ(run.status, 0) << c.vector;
        const auto wav = ReadFile(output);
        const auto pcm = ReadFile(base.string() + ".pcm");
        // Must hold before the next check, which starts 44 bytes into the file, past the header.
        ASSERT_GE(wav.size(), 44u) << c.vector;
        // Given both ends of both ranges, std::equal also requires equal lengths, so missing or
        // extra samples fail.
        EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), pcm.begin(), pcm.end())) << c.vector;
        // A case without a stored text expects the program to print nothing at all.
        const auto expectedOut = c.standardOutput ? ReadFile(vectors / c.standardOutput) : testing::Bytes{};
        EXPECT_EQ(run.out, std::string(expectedOut.begin(), expectedOut.end())) << c.vector;
    }
}

} // namespace
} // namespace corvane::cli
