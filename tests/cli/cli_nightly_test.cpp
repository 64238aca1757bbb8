// What an administrator's nightly job relies on: exit statuses that tell
// damage from what a later run may do, exclusions, settle times, a dry run
// that touches nothing, and clear words for the usual mistakes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "fixtures.h"
#include "utf8_check.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::BuildRecording;
using testing::CliChild;
using testing::FilesBelow;
using testing::Quote;
using testing::ReadFile;
using testing::StatusesOf;
using testing::TempFolder;
using testing::WriteFile;

struct Ran {
    int status = -1;
    std::string out, err;
};

Ran RunCli(const std::vector<std::string>& args) {
    CliChild child(args);
    EXPECT_TRUE(child.Started());
    child.CloseInput();
    const int status = child.Wait();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, child.Out(), child.Err()};
}

std::string Shown(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    return line;
}

testing::Bytes NotRiff() {
    const std::string text = "v\n\nCall notes, not a recording\n";
    return testing::Bytes(text.begin(), text.end());
}

// 3 only when every failure is damage; 1 as soon as one is not done (a
// recording that cannot be opened); 0 once the damage is excluded or not
// yet settled; a dry run ends as the run would.
TEST(CliNightly, ExitStatusTellsDamageFromWhatALaterRunMayDo) {
    TempFolder dir;
    const fs::path good = dir / "good", damaged = dir / "damaged", mixed = dir / "mixed";
    WriteFile(good / "a.wav", BuildRecording(0x0083, 1, 1, 1));
    WriteFile(damaged / "a.wav", BuildRecording(0x0083, 1, 1, 1));
    WriteFile(damaged / "text.wav", NotRiff());
    WriteFile(damaged / "sub" / "three.wav",
              testing::BuildRiff({{"fmt ", testing::FormatPayload(0x0083, 3, 30, 1)}, {"data", testing::Bytes(300, 1)}}));
    WriteFile(mixed / "text.wav", NotRiff());
    fs::create_symlink(dir / "gone.wav", mixed / "vanished.wav"); // cannot be opened: not done
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string summary; // part of the text summary, when given
    };
    const std::string out = (dir / "out").string();
    const std::vector<Case> cases{
        {{good.string(), out + "1"}, 0, "converted 1, failed 0, passed over 0"},
        {{damaged.string(), out + "2"}, 3, "converted 1, failed 2 (damaged 2), passed over 0"},
        {{"-n", damaged.string(), out + "3"}, 3, "would convert 1, would fail 2 (damaged 2)"},
        {{mixed.string(), out + "4"}, 1, "converted 0, failed 2 (damaged 1), passed over 0"},
        {{"-n", mixed.string(), out + "5"}, 1, ""},
        {{"-r", "--exclude", "text.wav", "--exclude", "sub/", damaged.string(), out + "6"}, 0,
         "converted 1, failed 0, passed over 0, excluded 2"},
        {{"--exclude", "*.wav", mixed.string(), out + "7"}, 0, "converted 0, failed 0, passed over 0, excluded 2"},
        {{"--min-age", "3600", damaged.string(), out + "8"}, 0, "converted 0, failed 0, passed over 0, not settled 3"},
    };
    for (const Case& c : cases) {
        const Ran ran = RunCli(c.args);
        EXPECT_EQ(ran.status, c.status) << Shown(c.args) << "\n" << ran.out << ran.err;
        if (!c.summary.empty()) {
            EXPECT_NE(ran.out.find(c.summary), std::string::npos) << Shown(c.args) << "\n" << ran.out;
        }
    }
    EXPECT_FALSE(fs::exists(out + "3")) << "a dry run makes no folder";
    EXPECT_FALSE(fs::exists(out + "7")) << "nothing written, no TARGET";
    EXPECT_FALSE(fs::exists(out + "8"));

    // The reports give each failure its class and count the damaged ones.
    const Ran json = RunCli({"--json", mixed.string(), out + "9"});
    std::map<std::string, std::string> failureOf;
    std::string summary;
    std::istringstream lines(json.out);
    for (std::string line; std::getline(lines, line);) {
        const auto object = testing::JsonObjectReader::Read(line);
        ASSERT_TRUE(object) << line;
        if (object->contains("summary")) summary = object->at("summary");
        if (object->contains("failure")) failureOf[fs::path(object->at("source")).filename()] = object->at("failure");
    }
    EXPECT_EQ(failureOf, (std::map<std::string, std::string>{{"text.wav", "damaged"}, {"vanished.wav", "not-done"}}));
    EXPECT_NE(summary.find("\"failed\":2,"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"damaged\":1,\"excluded\":0,\"not_settled\":0,"), std::string::npos) << summary;
}

// Night 1 finds a damaged recording; its JSON report becomes the exclude
// list (as the guide's recipe writes it, here with a byte-order mark and
// CR line ends), and night 2 exits 0 until something new fails.
TEST(CliNightly, LastNightsDamagedFilesExcludedKeepTheJobGreenUntilSomethingNewFails) {
    TempFolder dir;
    const fs::path archive = dir / "archive", converted = dir / "converted";
    WriteFile(archive / "2026" / "a.wav", BuildRecording(0x0083, 1, 1, 1));
    WriteFile(archive / "2026" / "bad [1].wav", NotRiff());
    const std::vector<std::string> nightly{"-r", "-u", "--json", archive.string(), converted.string()};
    const Ran night1 = RunCli(nightly);
    EXPECT_EQ(night1.status, 3) << night1.out;
    std::string list = "\xEF\xBB\xBF";
    std::istringstream lines(night1.out);
    for (std::string line; std::getline(lines, line);) {
        const auto object = testing::JsonObjectReader::Read(line);
        if (object && object->contains("failure") && object->at("failure") == "damaged") list += object->at("source") + "\r\n";
    }
    EXPECT_EQ(list, "\xEF\xBB\xBF" + (archive / "2026" / "bad [1].wav").string() + "\r\n");
    std::ofstream(dir / "exclude.txt", std::ios::binary) << list;

    std::vector<std::string> night2 = nightly;
    night2.insert(night2.begin(), {"--exclude-from", (dir / "exclude.txt").string()});
    const Ran second = RunCli(night2);
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(StatusesOf(second.out),
              (std::map<std::string, std::string>{{"a.wav", "up-to-date"}, {"bad [1].wav", "excluded"}}));
    EXPECT_NE(second.out.find("\"excluded\":1,"), std::string::npos) << second.out;

    WriteFile(archive / "2026" / "new.wav", NotRiff());
    EXPECT_EQ(RunCli(night2).status, 3) << "a new damaged recording alarms again";
    EXPECT_NE(RunCli({"--exclude-from", (dir / "missing.txt").string(), archive.string(), converted.string()})
                  .err.find("cannot read the exclude list"),
              std::string::npos);
}

// A file still being written is passed over as not settled, never failed,
// and an update run takes it once it has settled.
TEST(CliNightly, AFileStillBeingWrittenIsTakenOnceItHasSettled) {
    TempFolder dir;
    const fs::path src = dir / "src", out = dir / "out";
    WriteFile(src / "done.wav", BuildRecording(0x0083, 1, 1, 1));
    WriteFile(src / "recording.wav", BuildRecording(0x0083, 1, 1, 2));
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(src / "done.wav", now - std::chrono::hours(1));
    const Ran during = RunCli({"-u", "--min-age", "600", "--json", src.string(), out.string()});
    EXPECT_EQ(during.status, 0) << during.out;
    EXPECT_EQ(StatusesOf(during.out),
              (std::map<std::string, std::string>{{"done.wav", "converted"}, {"recording.wav", "not-settled"}}));
    EXPECT_NE(during.out.find("\"not_settled\":1,"), std::string::npos) << during.out;
    EXPECT_EQ(FilesBelow(out), std::vector<std::string>{"done.wav"});

    fs::last_write_time(src / "recording.wav", now - std::chrono::minutes(11));
    const Ran later = RunCli({"-u", "--min-age", "600", src.string(), out.string()});
    EXPECT_EQ(later.status, 0);
    EXPECT_NE(later.out.find("converted 1, failed 0, passed over 0, up to date 1 in"), std::string::npos) << later.out;
}

// Under strace: no file opened for writing, no folder made, nothing renamed
// or removed (a killed run's temporary file included); the reports say what
// the run would do and which outputs it would replace.
TEST(CliNightly, ADryRunWritesNothingAndSaysWhatTheRunWouldDo) {
    if (testing::ShellStatus("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    TempFolder dir;
    const fs::path src = dir / "src", out = dir / "out";
    WriteFile(src / "a" / "new.wav", BuildRecording(0x0083, 2, 1, 1));
    WriteFile(src / "a" / "old.wav", BuildRecording(0xA100, 1, 1, 2));
    WriteFile(src / "a" / "changed.wav", BuildRecording(0x0083, 1, 1, 3));
    WriteFile(src / "broken.wav", NotRiff());
    ASSERT_EQ(RunCli({"-r", src.string(), out.string()}).status, 3);
    fs::remove(out / "a" / "new.wav");
    fs::last_write_time(src / "a" / "changed.wav", fs::last_write_time(src / "a" / "changed.wav") - std::chrono::seconds(5));
    WriteFile(out / "a" / ".old.wav.0123abcd.part", {'p'});
    WriteFile(src / "b" / "fresh.wav", BuildRecording(0x0083, 1, 1, 4)); // its output folder is not there

    const fs::path trace = dir / "trace.txt";
    // LeakSanitizer cannot work under a tracer (sanitizer builds).
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o " + Quote(trace) +
                                " -e trace=openat,open,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,"
                                "rmdir,link,linkat,symlink,symlinkat " +
                                std::string(CORVANE_CLI_PATH) + " -n -r -u -j 3 --json " + Quote(src) + " " + Quote(out) +
                                " > " + Quote(dir / "report.json") + " 2>/dev/null";
    EXPECT_EQ(testing::ShellStatus(command), 3);
    std::ifstream traced(trace);
    std::size_t calls = 0;
    for (std::string line; std::getline(traced, line);) {
        ++calls;
        const bool open = line.find("open") != std::string::npos || line.find("creat(") != std::string::npos;
        if (open) {
            EXPECT_EQ(line.find("O_WRONLY"), std::string::npos) << line;
            EXPECT_EQ(line.find("O_RDWR"), std::string::npos) << line;
            EXPECT_EQ(line.find("O_CREAT"), std::string::npos) << line;
        } else {
            ADD_FAILURE() << "a dry run changes the file system: " << line;
        }
    }
    EXPECT_GT(calls, 5u) << "strace saw the program";
    EXPECT_FALSE(fs::exists(out / "b"));
    EXPECT_TRUE(fs::exists(out / "a" / ".old.wav.0123abcd.part")) << "a stale temporary file is left for the run";

    std::map<std::string, std::map<std::string, std::string>> lines;
    std::ifstream report(dir / "report.json");
    for (std::string line; std::getline(report, line);) {
        const auto object = testing::JsonObjectReader::Read(line);
        ASSERT_TRUE(object) << line;
        if (object->contains("source")) lines[fs::path(object->at("source")).filename()] = *object;
        if (object->contains("summary")) {
            EXPECT_NE(object->at("summary").find("\"converted\":3,\"failed\":1,"), std::string::npos) << line;
            EXPECT_NE(object->at("summary").find("\"dry_run\":true"), std::string::npos) << line;
        }
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines["new.wav"]["status"], "would-convert");
    EXPECT_EQ(lines["new.wav"]["output_bytes"], "3244") << "the size of the file the run would write";
    EXPECT_EQ(lines["new.wav"]["replaces"], "");
    EXPECT_EQ(lines["changed.wav"]["status"], "would-convert");
    EXPECT_EQ(lines["changed.wav"]["replaces"], (out / "a" / "changed.wav").string() + '\0');
    EXPECT_EQ(lines["old.wav"]["status"], "up-to-date");
    EXPECT_EQ(lines["fresh.wav"]["status"], "would-convert");
    EXPECT_EQ(lines["broken.wav"]["status"], "would-fail");
    EXPECT_EQ(lines["broken.wav"]["failure"], "damaged");

    // The text lists every file.
    const Ran text = RunCli({"-n", "-r", "-u", src.string(), out.string()});
    EXPECT_NE(text.out.find((src / "a" / "changed.wav").string() + ": would-convert -> " +
                            (out / "a" / "changed.wav").string() + " (replaces an existing file)\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find((src / "a" / "old.wav").string() + ": up-to-date -> "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("would convert 3, would fail 1 (damaged 1), passed over 0, up to date 1 (dry run: "
                            "nothing written)"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  would fail: " + (src / "broken.wav").string() + ": not a RIFF/WAVE file: "),
              std::string::npos)
        << text.out;
}

// The mistakes users make: each says what is wrong, with its exit status.
TEST(CliNightly, TheMistakesUsersMakeAreNamed) {
    TempFolder dir;
    const fs::path src = dir / "src", pcm = dir / "pcm";
    WriteFile(src / "a.wav", BuildRecording(0x0083, 1, 1, 1));
    const std::string text = "hello world!\x01\x02\x03\x04 and more text\n";
    WriteFile(src / "text.wav", testing::Bytes(text.begin(), text.end()));
    for (const char* name : {"one.wav", "two.wav"}) {
        WriteFile(pcm / name,
                  testing::BuildRiff({{"fmt ", testing::FormatPayload(1, 1, 2, 16)}, {"data", testing::Bytes(10)}}));
    }
    WriteFile(pcm / "other.wav",
              testing::BuildRiff({{"fmt ", testing::FormatPayload(6, 1, 1, 8)}, {"data", testing::Bytes(10)}}));
    fs::create_directories(dir / "empty");
    const std::string one = (src / "a.wav").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err = {}; // part of standard error
        std::string out = {}; // part of standard output, when given
    };
    const std::vector<Case> cases{
        {{src.string(), src.string()}, 2, "SOURCE and TARGET are the same folder"},
        {{"-r", src.string(), (src / "." / "").string()}, 2, "SOURCE and TARGET are the same folder"},
        {{pcm.string(), (dir / "t1").string()}, 0,
         "no recordings found in SOURCE '" + pcm.string() +
             "': 2 WAV files already in PCM, 1 WAV file in another encoding (-a converts them); were SOURCE and "
             "TARGET swapped?"},
        {{(dir / "empty").string(), (dir / "t2").string()}, 0,
         "no recordings found in SOURCE '" + (dir / "empty").string() + "': no file whose extension contains \"wav\""},
        {{(dir / "nonexistent").string(), (dir / "t3").string()}, 2,
         "cannot read SOURCE '" + (dir / "nonexistent").string() + "': No such file or directory"},
        {{(src / "text.wav").string(), (dir / "t4.wav").string()}, 3, "", "failed: " + (src / "text.wav").string() +
                                                                          ": not a RIFF/WAVE file: no chunk at offset 12 (bytes 01 02 03 04 are not a chunk id)"},
        {{"-f", "flac", one, (dir / "two.wav").string()}, 2,
         "--format flac contradicts TARGET '" + (dir / "two.wav").string() + "' (a .wav name)"},
        {{"-f", "wav", one, (dir / "three.mp3").string()}, 2, "--format wav contradicts TARGET"},
        {{"-e", "alaw", one, (dir / "four.opus").string()}, 2, "--encoding applies to WAV output only"},
        {{"-f", "FLAC", one, (dir / "five.flac").string()}, 0, ""},
        {{one, (dir / "six.flac").string()}, 0, ""},
        {{"decode", "--codec", "G729", (dir / "nonexistent").string(), (dir / "d.wav").string()}, 2, "cannot read"},
    };
    for (const Case& c : cases) {
        const Ran ran = RunCli(c.args);
        EXPECT_EQ(ran.status, c.status) << Shown(c.args) << "\n" << ran.out << ran.err;
        if (!c.err.empty()) {
            EXPECT_NE(ran.err.find(c.err), std::string::npos) << Shown(c.args) << "\n" << ran.err;
        }
        if (!c.out.empty()) {
            EXPECT_NE(ran.out.find(c.out), std::string::npos) << Shown(c.args) << "\n" << ran.out;
        }
    }
    EXPECT_EQ(FilesBelow(src), (std::vector<std::string>{"a.wav", "text.wav"})) << "nothing written into SOURCE";
    for (const char* never : {"t1", "t2", "t3", "t4.wav", "two.wav", "two.flac", "three.mp3", "four.opus"}) {
        EXPECT_FALSE(fs::exists(dir / never)) << never;
    }
    // The manifest names the format the name chose.
    const fs::path manifest = dir / "manifest.jsonl";
    ASSERT_EQ(RunCli({"--manifest", manifest.string(), one, (dir / "seven.flac").string()}).status, 0);
    std::ifstream manifestLines(manifest);
    std::string first;
    std::getline(manifestLines, first);
    EXPECT_NE(first.find("\"options\":{\"format\":\"flac\""), std::string::npos) << first;
    // The format follows the name: FLAC both ways, byte for byte.
    const auto flac = ReadFile(dir / "six.flac");
    ASSERT_GT(flac.size(), 4u);
    EXPECT_EQ(std::string(flac.begin(), flac.begin() + 4), "fLaC");
    EXPECT_EQ(ReadFile(dir / "five.flac"), flac);
}

} // namespace
} // namespace corvane::cli
