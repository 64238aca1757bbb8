// The walk and the command line on trees and files no recorder should make:
// pipes and devices named like recordings, folder symlink loops, very deep
// trees, long and Chinese names, two runs into one target, absurd sizes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "convert/recording.h"
#include "reliability_support.h"

namespace corvane::reliability {
namespace {

// "status" of each file in a --json report, by the source's file name.
std::map<std::string, std::string> JsonStatuses(const std::string& report) {
    std::map<std::string, std::string> statuses;
    std::istringstream lines(report);
    std::string line;
    // Captures `line` by reference, so it reads whichever report line the loop below has just
    // fetched. The value ends at the next quote and escapes are not undone; a missing field gives
    // an empty string.
    auto field = [&](const std::string& name) {
        const std::string key = "\"" + name + "\":\"";
        const auto at = line.find(key);
        if (at == std::string::npos) return std::string();
        const auto start = at + key.size();
        return line.substr(start, line.find('"', start) - start);
    };
    while (std::getline(lines, line)) {
        // Lines that start otherwise, such as a summary, are skipped. The key is the bare file
        // name, so two sources with the same name in different folders would share one entry, the
        // later line winning; the fixtures that use this need distinct names.
        if (line.starts_with("{\"source\"")) statuses[fs::path(field("source")).filename().string()] = field("status");
    }
    return statuses;
}

// What ConvertRecording alone makes of `source`.
Bytes Reference(const fs::path& source, const fs::path& scratch) {
    // Just the file name is kept, so a source from a sub-folder lands directly in `scratch`. The
    // result is removed again after reading, which lets callers reuse one scratch folder for
    // same-named sources, as the two-run test does with a/r0.wav and b/r0.wav.
    const fs::path name = source.filename();
    if (!ConvertRecording(source, name, scratch, {}).Converted()) return {};
    Bytes out = ReadFile(scratch / name);
    fs::remove(scratch / name);
    return out;
}

// Returns void because the ASSERT macros leave the function with a plain return. A failed
// assertion therefore ends this helper but not the test that called it.
void MakeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because strcpy also writes the terminating null into sun_path.
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    // bind() is what creates the socket's entry in the folder. Closing the descriptor does not
    // remove that entry, so the walk still finds it.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(Robustness, FilesThatAreNotRegularArePassedOverWithoutBlocking) {
    TempFolder dir;
    const fs::path src = dir / "src";
    WriteFile(src / "good.wav", BuildRecording(kG729, 1, 2, 1));
    // A folder named like a recording: the walk has to enter it and find inner.wav, not take the
    // folder itself for a candidate.
    WriteFile(src / "folder.wav" / "inner.wav", BuildRecording(kG7231, 1, 2, 2));
    // Nobody ever opens this pipe for writing, so a plain blocking open for reading would hang the
    // run, and the test with it.
    ASSERT_EQ(::mkfifo((src / "fifo.wav").c_str(), 0644), 0);
    MakeSocket(src / "sock.wav");
    fs::create_symlink("/dev/null", src / "null.wav");
    {
        // The inner block closes the stream, so the list is flushed to disk before a child process
        // reads it.
        std::ofstream list(dir / "list");
        list << "fifo.wav\nsock.wav\nnull.wav\n";
    }
    const std::map<std::string, std::string> notRegular{
        {"fifo.wav", "passed-over"}, {"null.wav", "passed-over"}, {"sock.wav", "passed-over"}};
    struct Case {
        // Also the name of the case's target folder: the loop checks `dir / c.name`, so it must
        // match the target in `args`.
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> statuses;
        std::vector<std::string> outputs;
    };
    auto withGood = notRegular;
    withGood.insert({{"good.wav", "converted"}, {"inner.wav", "converted"}});
    const std::vector<Case> cases{
        {"walked", {"--json", src.string(), (dir / "walked").string()}, withGood, {"good.wav", "inner.wav"}},
        {"listed", {"--json", "--files-from", (dir / "list").string(), src.string(), (dir / "listed").string()},
         notRegular, {}},
        {"named", {"--json", (src / "fifo.wav").string(), (dir / "named").string() + "/"}, {{"fifo.wav", "passed-over"}},
         {}},
    };
    for (const Case& c : cases) {
        const CliResult run = RunCli(c.args, dir.path());
        // Passing files over is not an error: the status must be 0 even in the runs where nothing
        // is converted.
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.out << run.err;
        EXPECT_EQ(JsonStatuses(run.out), c.statuses) << c.name;
        const fs::path target = dir / c.name;
        // FilesBelow throws on a folder that does not exist, and a run without outputs may not
        // have made its target, so a missing folder counts as no files.
        EXPECT_EQ(fs::exists(target) ? FilesBelow(target) : std::vector<std::string>{}, c.outputs) << c.name;
    }

    // A candidate that became a pipe after the walk saw it is refused by the
    // converter itself, again without waiting for a writer.
    const ConvertReport report = ConvertRecording(src / "fifo.wav", "fifo.wav", dir / "direct", {});
    // Called directly, the converter reports a failure, whereas the command line reports the same
    // pipe as passed over.
    EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
    EXPECT_FALSE(fs::exists(dir / "direct" / "fifo.wav"));
}

TEST(Robustness, FolderSymlinkLoopsEndTheWalk) {
    TempFolder dir;
    const fs::path src = dir / "src";
    WriteFile(src / "a" / "rec1.wav", BuildRecording(kG729, 1, 1, 1));
    WriteFile(src / "a" / "b" / "rec2.wav", BuildRecording(kG729, 1, 1, 2));
    WriteFile(src / "x" / "rx.wav", BuildRecording(kG729, 1, 1, 3));
    WriteFile(src / "y" / "ry.wav", BuildRecording(kG729, 1, 1, 4));
    // A relative link target is resolved from the folder that holds the link: ".." here is src/a,
    // and "../y" inside src/x is src/y.
    fs::create_directory_symlink("..", src / "a" / "b" / "up");   // to its parent
    fs::create_directory_symlink(".", src / "self");              // to itself
    fs::create_directory_symlink(src, src / "a" / "b" / "top");   // to the walked folder
    fs::create_directory_symlink("../y", src / "x" / "to-y");     // x and y lead to each other
    fs::create_directory_symlink("../x", src / "y" / "to-x");

    // Each folder is entered once per way in that does not lead back into
    // the folders above it.
    const CliResult mirrored = RunCli({"-r", "-j", "2", src.string(), (dir / "mirror").string()}, dir.path());
    EXPECT_EQ(mirrored.status, 0) << mirrored.out << mirrored.err;
    // For example, x/to-y enters y and finds ry.wav, but the to-x inside it leads back to x, which
    // is already above, so nothing appears below x/to-y/to-x. The links up, self and top add no
    // entries for the same reason.
    EXPECT_EQ(FilesBelow(dir / "mirror"), (std::vector<std::string>{"a/b/rec2.wav", "a/rec1.wav", "x/rx.wav",
                                                                     "x/to-y/ry.wav", "y/ry.wav", "y/to-x/rx.wav"}));
    const CliResult flat = RunCli({src.string(), (dir / "flat").string()}, dir.path());
    EXPECT_EQ(flat.status, 0) << flat.out << flat.err;
    // Without -r the sub-folders are dropped, so rx.wav and ry.wav, each reached by two ways, meet
    // at one name: six entries in the mirror become four here.
    EXPECT_EQ(FilesBelow(dir / "flat"), (std::vector<std::string>{"rec1.wav", "rec2.wav", "rx.wav", "ry.wav"}));
    // The same recording reached twice loses nothing: no failure.
    EXPECT_EQ(flat.out.find("failed:"), std::string::npos) << flat.out;
}

TEST(Robustness, TreeOf150LevelsIsWalkedToTheBottom) {
    TempFolder dir;
    fs::path relative;
    for (int level = 1; level <= 150; ++level) {
        // The path grows to 1241 bytes at level 150 (1092 in names, 149 separators), while each
        // single name stays short. Depth is what is tested, not name length.
        relative /= "level" + std::to_string(level);
        if (level == 75 || level == 150) {
            WriteFile(dir / "src" / relative / ("at" + std::to_string(level) + ".wav"), BuildRecording(kG729, 1, 1, 1));
        }
    }
    const CliResult run = RunCli({"-r", (dir / "src").string(), (dir / "out").string()}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Rebuilds the upper half of the path from its first 75 components. In the sorted listing
    // at75.wav comes before the deeper file, because "at75.wav" sorts before "level76".
    fs::path at75;
    auto it = relative.begin();
    for (int level = 1; level <= 75; ++level) at75 /= *it++;
    EXPECT_EQ(FilesBelow(dir / "out"),
              (std::vector<std::string>{(at75 / "at75.wav").string(), (relative / "at150.wav").string()}));
}

TEST(Robustness, ChineseAndLongNamesKeepTheirNames) {
    // The character takes 3 bytes in UTF-8, so the loop stops at 82 of them, 246 bytes, and ".wav"
    // brings the name to 250.
    std::string chinese250;
    while (chinese250.size() + 3 <= 246) chinese250 += "语";
    chinese250 += ".wav";
    ASSERT_EQ(chinese250.size(), 250u);
    // The two 255-byte names share the first 250 bytes: the writer's hidden
    // temporary names, cut to fit, must still keep them apart.
    const std::vector<std::string> names{
        "录音_张三_二〇二四年.wav", "客户/通话记录.wav", std::string(246, 'a') + ".wav",
        chinese250, std::string(251, 'b') + ".wav", std::string(250, 'b') + "c.wav",
    };
    TempFolder dir;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The limit of 255 bytes applies to one path component, so the folder in front of a name
        // is left out of the count.
        ASSERT_LE(fs::path(names[i]).filename().native().size(), 255u);
        // Codec, block count and seed vary with the index, so the recordings differ and outputs
        // swapped between two similar names would fail the comparison below.
        WriteFile(dir / "src" / names[i], BuildRecording(i % 2 ? kG7231 : kG729, 1, i + 1, static_cast<std::uint32_t>(i)));
        expected.push_back(names[i]);
    }
    std::sort(expected.begin(), expected.end());

    const CliResult run = RunCli({"-r", "-j", "2", "--json", (dir / "src").string(), (dir / "out").string()}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(FilesBelow(dir / "out"), expected);
    for (const auto& name : names) {
        // Searches for the path's raw bytes, so a report that wrote the Chinese characters as
        // escapes would fail here.
        EXPECT_NE(run.out.find(dir / "src" / name), std::string::npos) << name << " not reported as it is named";
        EXPECT_EQ(ReadFile(dir / "out" / name), Reference(dir / "src" / name, dir / "ref")) << name;
    }
}

TEST(Robustness, TwoRunsIntoOneTargetLeaveWholeOutputs) {
    TempFolder dir;
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back("r" + std::to_string(i) + ".wav");
        // The two sources of a name differ in codec, length (20,000 against 24,000 bytes of data)
        // and seed, so an output can be matched to the run that wrote it.
        WriteFile(dir / "a" / names.back(), BuildRecording(kG7231, 2, 100, 10 + i));
        WriteFile(dir / "b" / names.back(), BuildRecording(kG729, 2, 120, 20 + i));
    }
    {
        // Both constructors fork before either Wait, so the runs can overlap. Their output goes to
        // files, not pipes, so the second cannot stall on a full pipe while the first is waited
        // for.
        CliProcess first({"-j", "2", (dir / "a").string(), (dir / "out").string()}, dir.path());
        CliProcess second({"-j", "2", (dir / "b").string(), (dir / "out").string()}, dir.path());
        EXPECT_EQ(first.Wait().status, 0);
        EXPECT_EQ(second.Wait().status, 0);
    }
    // FilesBelow also lists hidden files, so a leftover temporary file would make the lists
    // differ.
    EXPECT_EQ(FilesBelow(dir / "out"), names) << "no temporary file left";
    for (const auto& name : names) {
        const Bytes output = ReadFile(dir / "out" / name);
        const bool fromA = output == Reference(dir / "a" / name, dir / "ref");
        const bool fromB = output == Reference(dir / "b" / name, dir / "ref");
        EXPECT_TRUE(fromA || fromB) << name << " is not the whole output of either run";
    }
    // One after the other, the run that finishes last has the last word.
    ASSERT_EQ(RunCli({(dir / "a").string(), (dir / "out").string()}, dir.path()).status, 0);
    ASSERT_EQ(RunCli({(dir / "b").string(), (dir / "out").string()}, dir.path()).status, 0);
    for (const auto& name : names) EXPECT_EQ(ReadFile(dir / "out" / name), Reference(dir / "b" / name, dir / "ref"));
}

TEST(Robustness, HugeAndAbsurdSizesNeitherCrashNorOverreach) {
    // Each 100-byte block holds ten 10-byte frames, and a frame decodes to 80 samples of 2 bytes.
    // That is 1600 bytes a block, the 3 * 1600 expected below.
    const Bytes frames = RandomBytes(300, 3); // three mono G.729A blocks
    const testing::Chunk fmt{"fmt ", FormatPayload(kG729, 1, 10, 1)};
    // Overwrites a little-endian size field in a copy of the file. Offset 4 is the RIFF size, 16
    // the size of the first chunk and, when that is a 16-byte fmt chunk, 40 the size of the
    // second.
    auto withSize = [](Bytes file, std::size_t at, std::uint32_t size) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
        return file;
    };
    const Bytes plain = BuildRiff({fmt, {"data", frames}});
    struct Case {
        const char* name;
        Bytes recording;
        std::optional<std::size_t> outputBytes; // nullopt: refused
    };
    // In the first case 450 bytes are two stereo blocks of 200 and 50 left over. Those hold one
    // 40-byte frame pair, which gives 960 bytes; the last 10 bytes give nothing.
    const std::vector<Case> cases{
        {"data size 0xFFFFFFFF, stereo, ends mid-block: two blocks and a frame pair",
         BuildRiff({{"fmt ", FormatPayload(kG7231, 2, 40, 0)}, {"data", RandomBytes(450, 4)}}, 0xFFFFFFFF), 2 * 4800 + 960},
        {"data size 0x80000000", BuildRiff({fmt, {"data", frames}}, 0x80000000), 3 * 1600},
        {"RIFF size 0xFFFFFFFF", withSize(plain, 4, 0xFFFFFFFF), 3 * 1600},
        {"RIFF size 0", withSize(plain, 4, 0), 3 * 1600},
        {"chunk of 0xFFFFFFFF bytes before fmt",
         withSize(BuildRiff({{"JUNK", Bytes(2)}, fmt, {"data", frames}}), 16, 0xFFFFFFFF), std::nullopt},
        {"chunk of 0xFFFFFFFE bytes between fmt and data",
         withSize(BuildRiff({fmt, {"LIST", Bytes(8, 'x')}, {"data", frames}}), 40, 0xFFFFFFFE), 3 * 1600},
        {"every size 0xFFFFFFFF",
         withSize(withSize(withSize(plain, 4, 0xFFFFFFFF), 16, 0xFFFFFFFF), 40, 0xFFFFFFFF), std::nullopt},
        {"data chunk id cut off", [&] {
             // RIFF header and fmt chunk take 36 bytes, so the file ends two bytes into the next
             // chunk's id. The RIFF size is not updated and does not cover the added bytes.
             Bytes b = BuildRiff({fmt});
             b.insert(b.end(), {'d', 'a'});
             return b;
         }(), std::nullopt},
        {"data size cut off", [&] {
             Bytes b = BuildRiff({fmt});
             // Here the id is complete but just two of the four size bytes follow. This is
             // expected to convert to a recording with no audio, not to be refused.
             b.insert(b.end(), {'d', 'a', 't', 'a', 0xFF, 0xFF});
             return b;
         }(), 0},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case keeps one case's output out of the next one's snapshot.
        TempFolder dir;
        WriteFile(dir / "in" / "rec.wav", c.recording);
        const ConvertReport report = ConvertRecording(dir / "in" / "rec.wav", "rec.wav", dir / "out", {});
        EXPECT_EQ(report.Converted(), c.outputBytes.has_value()) << c.name << ": " << report.reason;
        EXPECT_EQ(ReadFile(dir / "in" / "rec.wav"), c.recording) << c.name;
        if (!c.outputBytes) {
            EXPECT_EQ(report.outcome, ConvertOutcome::Failed) << c.name;
            // Snapshot gives an empty map for a missing folder too, so a refusal may leave an
            // empty target or none, but no file, hidden ones included.
            EXPECT_EQ(Snapshot(dir / "out"), (std::map<std::string, Bytes>{})) << c.name;
            continue;
        }
        // The 44 bytes are the WAV header in front of the audio, so the case with 0 bytes still
        // yields a 44-byte file.
        EXPECT_EQ(ReadFile(dir / "out" / "rec.wav").size(), 44 + *c.outputBytes) << c.name;
        EXPECT_EQ(Names(Snapshot(dir / "out")), std::vector<std::string>{"rec.wav"}) << c.name;
    }
}

} // namespace
} // namespace corvane::reliability
