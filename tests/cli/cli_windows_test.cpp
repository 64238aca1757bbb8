// corvane2wav.exe run as a Windows user runs it: through the wide command
// line, with Windows paths in --files-from and a file system that ignores
// the case of names.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/report_text.h"
#include "fixtures.h"
#include "platform/path.h"
#include "platform/sha256.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;

struct CliRun {
    // Stays -1 when the pipe could not be opened, so a test that expects 0 or 1 fails; otherwise
    // it is what _pclose returned.
    int status;
    std::string out;
};

// The quotes keep a path with spaces one argument, and native() is already wide on Windows, so no
// character is lost to a code page.
std::wstring Quote(const fs::path& path) { return L"\"" + path.native() + L"\""; }

// Runs the program with `args` (already quoted) through cmd.exe, standard
// output captured as bytes, standard error dropped.
CliRun Cli(const std::wstring& args) {
    const fs::path program = fs::absolute(CORVANE_CLI_PATH).make_preferred();
    // cmd.exe strips the outer quotes of the line after /c.
    const std::wstring command = L"\"" + Quote(program) + L" " + args + L" 2>NUL\"";
    CliRun run{-1, {}};
    // Binary mode matters: text mode would turn CR LF into LF while reading, and the check for
    // '\r' in the first test would miss it.
    FILE* pipe = ::_wpopen(command.c_str(), L"rb");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    // Waits for cmd.exe to end and gives its exit status, which is that of the program it ran.
    run.status = ::_pclose(pipe);
    return run;
}


TEST(WindowsCommandLine, ChineseNamesArriveIntactAndTheReportIsUtf8) {
    TempFolder dir;
    WriteFile(dir / fs::path(u8"源/录音.wav"), BuildRecording(kG729, 1, 2, 1));
    WriteFile(dir / fs::path(u8"源/客户/通话 二.WAV"), BuildRecording(kG7231, 2, 2, 2));
    const CliRun run = Cli(L"--json --mirror " + Quote(dir / fs::path(u8"源")) + L" " + Quote(dir / fs::path(u8"出")));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::is_regular_file(dir / fs::path(u8"出/录音.wav")));
    EXPECT_TRUE(fs::is_regular_file(dir / fs::path(u8"出/客户/通话 二.WAV")));
    // Four backslashes here are two in the output, one escaped separator, so the name must
    // directly follow a folder and lead on to the output key.
    EXPECT_NE(run.out.find("\\\\录音.wav\",\"output\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\\\\通话 二.WAV\",\"output\""), std::string::npos) << run.out;
    EXPECT_TRUE(cli::IsValidUtf8(run.out));
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << "the report's bytes are the same as elsewhere";
}

TEST(WindowsCommandLine, FilesFromRefusesPathsWithARootOrThatLeaveSource) {
    TempFolder dir;
    WriteFile(dir / "src" / "ok.wav", BuildRecording(kG729, 1, 2, 1));
    WriteFile(dir / "src" / "sub" / "x.wav", BuildRecording(kG729, 1, 2, 2));
    const std::string refused[] = {
        "C:\\x.wav", "C:/x.wav", "C:x.wav", "\\\\server\\share\\x.wav", "//server/share/x.wav",
        "\\x.wav",   "/x.wav",   "..\\x.wav", "sub\\..\\..\\x.wav",
    };
    std::string list = "ok.wav\r\nsub\\x.wav\r\n";
    for (const std::string& line : refused) list += line + "\r\n";
    WriteFile(dir / "list.txt", Bytes(list.begin(), list.end()));
    const CliRun run =
        Cli(L"--json --mirror --files-from " + Quote(dir / "list.txt") + L" " + Quote(dir / "src") + L" " + Quote(dir / "out"));
    EXPECT_EQ(run.status, 1);
    for (const std::string& line : refused) {
        std::string source; // the line as a JSON string: only its backslashes escaped
        for (const char ch : line) source += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        EXPECT_NE(run.out.find("{\"source\":\"" + source +
                               "\",\"status\":\"failed\",\"failure\":\"not-done\",\"reason\":\"listed path is not inside SOURCE\"}"),
                  std::string::npos)
            << line << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("\"converted\":2,\"failed\":" + std::to_string(std::size(refused)) + ","), std::string::npos)
        << run.out;
    EXPECT_EQ(FilesBelow(dir / "out"), (std::vector<std::string>{"ok.wav", "sub/x.wav"}));
}

TEST(WindowsCommandLine, NamesThatDifferOnlyInCaseAreTheSameOutput) {
    TempFolder dir;
    WriteFile(dir / "src" / "a" / "Call.wav", BuildRecording(kG729, 1, 2, 1));
    WriteFile(dir / "src" / "b" / "CALL.wav", BuildRecording(kG7231, 1, 2, 2));
    // Without --mirror both recordings go straight into out, where Call.wav and CALL.wav would be
    // one file, so one of them has to fail.
    const CliRun run = Cli(L"--json " + Quote(dir / "src") + L" " + Quote(dir / "out"));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("\"converted\":1,\"failed\":1,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"same_output\":1,"), std::string::npos) << run.out;
    EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{"CALL.wav"});
}

// A manifest written on Windows names the files as Windows does (Chinese
// names, backslashes), with the SHA-256 of their bytes; verify reads it back.
TEST(WindowsCommandLine, TheManifestRecordsEveryFileAndVerifyChecksIt) {
    TempFolder dir;
    WriteFile(dir / fs::path(u8"源/录音.wav"), BuildRecording(kG729, 1, 2, 1));
    WriteFile(dir / fs::path(u8"源/客户/通话 二.WAV"), BuildRecording(kG7231, 2, 2, 2));
    const fs::path manifest = dir / fs::path(u8"清单.jsonl");
    const CliRun run = Cli(L"--mirror --manifest " + Quote(manifest) + L" " + Quote(dir / fs::path(u8"源")) + L" " +
                           Quote(dir / fs::path(u8"出")));
    ASSERT_EQ(run.status, 0) << run.out;
    std::ifstream in(manifest, std::ios::binary);
    std::size_t recordings = 0;
    for (std::string text; std::getline(in, text);) {
        const auto line = nlohmann::json::parse(text);
        if (!line.contains("outputs")) continue;
        ++recordings;
        for (const auto& [name, digest] : {std::pair{line["source"], line["source_sha256"]},
                                           std::pair{line["outputs"][0]["path"], line["outputs"][0]["sha256"]}}) {
            const fs::path path = platform::Utf8ToPath(name.get<std::string>());
            platform::Sha256 sha;
            sha.Update(ReadFile(path));
            EXPECT_EQ(digest, platform::HexText(sha.Final())) << name;
        }
    }
    EXPECT_EQ(recordings, 2u);
    EXPECT_EQ(Cli(L"verify " + Quote(manifest)).status, 0);
    std::ofstream(dir / fs::path(u8"出/录音.wav"), std::ios::app | std::ios::binary) << 'x';
    const CliRun changed = Cli(L"verify " + Quote(manifest));
    EXPECT_EQ(changed.status, 1);
    EXPECT_NE(changed.out.find("changed (output "), std::string::npos) << changed.out;
}

// Exclude rules as a Windows user writes them: '\' between folders, any
// case; the paths of a report's "source" taken as they are. A damaged
// recording alone ends with 3, and SOURCE as TARGET is refused.
TEST(WindowsCommandLine, ExcludeRulesTakeWindowsPathsAndTheExitStatusTellsDamage) {
    TempFolder dir;
    WriteFile(dir / "src" / "Agent" / "a.wav", BuildRecording(kG729, 1, 2, 1));
    WriteFile(dir / "src" / "Agent" / "broken.wav", RandomBytes(200, 3));
    WriteFile(dir / "src" / "Temp" / "b.wav", BuildRecording(kG729, 1, 2, 2));
    const CliRun night1 = Cli(L"-r " + Quote(dir / "src") + L" " + Quote(dir / "out1"));
    EXPECT_EQ(night1.status, 3) << night1.out;
    EXPECT_NE(night1.out.find("failed 1 (damaged 1)"), std::string::npos) << night1.out;

    const std::string list = "\xEF\xBB\xBF" + (dir / "src" / "agent" / "BROKEN.wav").string() + "\r\ntemp\\\r\n";
    WriteFile(dir / "exclude.txt", Bytes(list.begin(), list.end()));
    const CliRun night2 =
        Cli(L"-r --json --exclude-from " + Quote(dir / "exclude.txt") + L" " + Quote(dir / "src") + L" " + Quote(dir / "out2"));
    EXPECT_EQ(night2.status, 0) << night2.out;
    EXPECT_NE(night2.out.find("\"converted\":1,"), std::string::npos) << night2.out;
    EXPECT_NE(night2.out.find("\"excluded\":2,"), std::string::npos) << night2.out;
    EXPECT_EQ(FilesBelow(dir / "out2"), std::vector<std::string>{"Agent/a.wav"});

    EXPECT_EQ(Cli(Quote(dir / "src") + L" " + Quote(dir / "SRC")).status, 2) << "the same folder";
    EXPECT_FALSE(fs::exists(dir / "src" / "a.wav"));
    const CliRun dry = Cli(L"-n -r " + Quote(dir / "src") + L" " + Quote(dir / "never"));
    EXPECT_EQ(dry.status, 3) << dry.out;
    EXPECT_FALSE(fs::exists(dir / "never")) << "a dry run makes no folder";
}

} // namespace
} // namespace corvane::testing
