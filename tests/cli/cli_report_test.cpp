// The command line's reports: what reaches standard output (and the
// terminal) for any file name, and failures to write it.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "cli_run.h"
#include "fixtures.h"
#include "json_lines.h"
#include "utf8_check.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace testing::fixtures;
using testing::Cli;
using testing::CliChild;
using testing::Quote;
using testing::ShellStatus;

// Each case names the same input in another way: the same path, a path through "..", a hard link
// and a symbolic link. All four must end with status 2 and leave the input's bytes as they were,
// while the last, a really different file, must succeed.
TEST(CliReport, DecodeRefusesAnOutputThatIsItsInputUnderAnyName) {
    TempFolder dir;
    const fs::path input = dir / "v.g729";
    const auto frames = testing::RandomBytes(10 * 30, 7);
    WriteFile(input, frames);
    fs::create_hard_link(input, dir / "hard.g729");
    fs::create_symlink(input, dir / "soft.g729");
    // The folder has to exist, because the system resolves "sub/.." by walking through it. Without
    // it the second case would name no file at all.
    fs::create_directories(dir / "sub");
    const std::string decode = "decode --codec g729a " + Quote(input) + " ";
    struct Case {
        fs::path output;
        int status;
    };
    const std::vector<Case> cases{
        {input, 2},
        {dir / "sub" / ".." / "." / "v.g729", 2},
        {dir / "hard.g729", 2},
        {dir / "soft.g729", 2},
        {dir / "v.wav", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cli(decode + Quote(c.output)).status, c.status) << c.output;
        // Read again after every case, so that a refusal which comes only after the output was
        // opened and truncated is caught at the name that caused it.
        EXPECT_EQ(ReadFile(input), frames) << c.output;
    }
    // The two links must survive as links. An output written to a temporary file and renamed over
    // the name would leave the input's bytes intact but turn the link into a file of its own, or
    // lower the link count.
    EXPECT_TRUE(fs::is_symlink(dir / "soft.g729"));
    EXPECT_EQ(fs::hard_link_count(input), 2u);
    // 300 bytes are 30 frames of 10 bytes. Each decodes to 80 samples of 16 bits, 160 bytes, so
    // the file is 44 + 4800 = 4844 bytes with its header.
    EXPECT_EQ(ReadFile(dir / "v.wav").size(), 44u + 30 * 160) << "a different OUTPUT decodes";
}

TEST(CliReport, AWriteErrorOnStandardOutputIsAFailure) {
    TempFolder dir;
    WriteFile(dir / "in" / "a.wav", BuildRecording(kG729, 1, 2, 1));
    const std::string cli = std::string(CORVANE_CLI_PATH) + " ";
    const std::string run = Quote(dir / "in") + " " + Quote(dir / "out");
    struct Case {
        std::string args;
        int status;
    };
    const std::vector<Case> cases{
        {"--json " + run, 1},
        {"-v " + run, 1},
        {run, 1},
        {"--help", 2},
        {"--version", 2},
        {"decode --help", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShellStatus(cli + c.args + " >/dev/full 2>/dev/null"), c.status) << c.args;
        EXPECT_EQ(ShellStatus(cli + c.args + " >/dev/null 2>/dev/null"), 0) << c.args;
    }
}

// Names as they come from Windows shares and careless scripts; the broken
// recordings fail, the others convert.
struct OddNames {
    TempFolder dir;
    fs::path src = dir / "src";
    std::vector<std::string> names{
        "caf\xE9.wav",             // Latin-1
        "caf\xC3\xA9.wav",         // the same name in UTF-8
        "\xD6\xD0\xCE\xC4.wav",    // GBK
        "\xEF\xBF\xBD.wav",        // U+FFFD itself
        "\xFF.wav",                // shown as U+FFFD too
        "line\nbreak \"q\" \\ \x01.wav",
        "中文录音.wav",
    };
    std::set<std::string> broken{"\xFF.wav", "line\nbreak \"q\" \\ \x01.wav", "\xD6\xD0\xCE\xC4.wav"};
    OddNames() {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto seed = static_cast<std::uint32_t>(i);
            WriteFile(src / names[i],
                      broken.contains(names[i]) ? testing::RandomBytes(300, 9) : BuildRecording(kG729, 1, 1, seed));
        }
    }
};

// Takes two digits at a time, so "636166e9" gives the four bytes of "caf\xE9". An empty string
// gives an empty one, a lone last digit is dropped, and a pair that doesn't start as a number
// makes stoi throw.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(CliReport, JsonLinesAreValidUtf8JsonForEveryNameAndGiveTheNameBack) {
    OddNames tree;
    const auto run = Cli("--json -j 2 " + Quote(tree.src) + " " + Quote(tree.dir / "out"));
    EXPECT_EQ(run.status, 3) << "every failure is a damaged recording";
    std::set<std::string> sources, outputs, failed;
    for (const std::string& line : testing::LinesOf(run.out)) {
        ASSERT_TRUE(testing::IsStrictUtf8(line)) << line;
        const auto object = testing::JsonObjectReader::Read(line);
        ASSERT_TRUE(object) << line;
        if (object->contains("summary")) continue;
        // The raw bytes when the name is not UTF-8, the text otherwise.
        auto name = [&](const std::string& field) {
            const auto hex = object->find(field + "_hex");
            return hex != object->end() ? FromHex(hex->second) : object->at(field);
        };
        EXPECT_TRUE(sources.insert(name("source")).second) << line;
        outputs.insert(name("output"));
        if (object->at("status") == "failed") failed.insert(name("source"));
    }
    std::set<std::string> expected, expectedOutputs, expectedFailed;
    for (const auto& n : tree.names) {
        expected.insert((tree.src / n).native());
        expectedOutputs.insert((tree.dir / "out" / n).native());
        if (tree.broken.contains(n)) expectedFailed.insert((tree.src / n).native());
    }
    EXPECT_EQ(sources, expected);
    EXPECT_EQ(outputs, expectedOutputs);
    EXPECT_EQ(failed, expectedFailed);
}

// The strings of a JSON array as the reader gives them.
std::vector<std::string> Elements(const std::string& array) {
    std::vector<std::string> elements;
    for (std::size_t start = 0, end = 0; (end = array.find('\0', start)) != std::string::npos; start = end + 1) {
        elements.push_back(array.substr(start, end - start));
    }
    return elements;
}

// With split channels every line names all the outputs in place ("output"
// stays the first), exactly, whatever their names; so does the verbose text.
TEST(CliReport, SplitChannelsNameEveryOutput) {
    TempFolder dir;
    const fs::path src = dir / "src";
    WriteFile(src / "a" / "caf\xE9.wav", BuildRecording(kG7231, 2, 1, 1));
    WriteFile(src / "a" / "mono.WAV", BuildRecording(kG729, 1, 1, 2));
    WriteFile(src / "b" / "two.wav", BuildRecording(kG729, 2, 1, 3));
    WriteFile(src / "b" / "broken.wav", testing::RandomBytes(300, 9));
    const fs::path out = dir / "out";
    const std::map<std::string, std::vector<std::string>> expected{
        {"a/caf\xE9.wav", {"a/caf\xE9-1.wav", "a/caf\xE9-2.wav"}},
        {"a/mono.WAV", {"a/mono.WAV"}},
        {"b/two.wav", {"b/two-1.wav", "b/two-2.wav"}},
        {"b/broken.wav", {}},
    };

    const auto run = Cli("--json -r --split-channels " + Quote(src) + " " + Quote(out));
    EXPECT_EQ(run.status, 3) << "the one failure is a damaged recording";
    std::map<std::string, std::vector<std::string>> outputs;
    for (const std::string& line : testing::LinesOf(run.out)) {
        const auto object = testing::JsonObjectReader::Read(line);
        ASSERT_TRUE(object) << line;
        if (object->contains("summary")) continue;
        const auto hex = object->find("outputs_hex");
        std::vector<std::string> names = Elements(object->at("outputs"));
        if (hex != object->end()) {
            names = Elements(hex->second);
            for (auto& name : names) name = FromHex(name);
        }
        const auto source = object->contains("source_hex") ? FromHex(object->at("source_hex")) : object->at("source");
        const auto output = object->contains("output_hex") ? FromHex(object->at("output_hex")) : object->at("output");
        std::vector<std::string> relative;
        for (const auto& name : names) relative.push_back(fs::path(name).lexically_relative(out).generic_string());
        outputs[fs::path(source).lexically_relative(src).generic_string()] = relative;
        if (!names.empty()) {
            EXPECT_EQ(output, names.front()) << line;
        }
    }
    EXPECT_EQ(outputs, expected);
    EXPECT_EQ(FilesBelow(out),
              (std::vector<std::string>{"a/caf\xE9-1.wav", "a/caf\xE9-2.wav", "a/mono.WAV", "b/two-1.wav", "b/two-2.wav"}));

    const auto verbose = Cli("-v -r -u --split-channels " + Quote(src) + " " + Quote(out));
    EXPECT_NE(verbose.out.find((src / "b" / "two.wav").string() + ": up-to-date -> " + (out / "b" / "two-1.wav").string() +
                               ", " + (out / "b" / "two-2.wav").string() + "\n"),
              std::string::npos)
        << verbose.out;
}

TEST(CliReport, TheTextSummaryGivesEveryFailureOneLineOfValidUtf8) {
    OddNames tree;
    const auto run = Cli(Quote(tree.src) + " " + Quote(tree.dir / "out"));
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(testing::IsStrictUtf8(run.out)) << run.out;
    std::vector<std::string> failures;
    for (const std::string& line : testing::LinesOf(run.out)) {
        if (line.starts_with("  failed: ")) failures.push_back(line);
    }
    ASSERT_EQ(failures.size(), tree.broken.size()) << run.out;
    const std::string folder = tree.src.native() + "/";
    for (const std::string& shown : {folder + "\\xff.wav: ", folder + "line\\x0abreak \"q\" \\\\ \\x01.wav: ",
                                     folder + "\\xd6\\xd0\\xce\\xc4.wav: "}) {
        EXPECT_NE(run.out.find("  failed: " + shown), std::string::npos) << shown << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("converted 4, failed 3 (damaged 3)"), std::string::npos) << run.out;
}

// The columns a terminal gives `text` (valid UTF-8): CJK ideographs two,
// everything else one.
std::size_t ColumnsOf(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) code = code << 6 | (text[i + k] & 0x3F);
        columns += code >= 0x4E00 && code <= 0x9FFF ? 2 : 1;
        i += length;
    }
    return columns;
}

// What a run of the recordings at `relatives` below SOURCE draws on a
// terminal `width` columns wide: each drawing of the progress line.
std::vector<std::string> ProgressDrawn(const std::vector<fs::path>& relatives, unsigned short width) {
    TempFolder dir;
    for (const fs::path& relative : relatives) WriteFile(dir / "src" / relative, BuildRecording(kG729, 1, 2, 1));
    struct winsize size {};
    size.ws_col = width;
    size.ws_row = 24;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {"no terminal"};
    std::string terminal;
    int status = 0;
    {
        CliChild child({"-j", "1", (dir / "src").native(), (dir / "out").native()}, slave);
        ::close(slave);
        if (!child.Started()) return {"not started"};
        status = child.Wait();
        char buffer[4096];
        for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) {
            terminal.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(testing::IsStrictUtf8(terminal)) << terminal;
    EXPECT_EQ(terminal.find(dir.path().native()), std::string::npos) << "no path above SOURCE: " << terminal;
    // A redraw goes back to the start of its line: never a new line.
    EXPECT_EQ(terminal.find('\n'), std::string::npos) << terminal;
    std::vector<std::string> drawn;
    for (std::size_t at = 0; (at = terminal.find("\r\033[K", at)) != std::string::npos;) {
        at += 4;
        const std::string line = terminal.substr(at, terminal.find('\r', at) - at);
        if (!line.empty()) drawn.push_back(line);
    }
    return drawn;
}

// The name in the last drawing of the progress line for one recording.
std::string ProgressShown(const fs::path& relative, unsigned short width) {
    const std::vector<std::string> drawn = ProgressDrawn({relative}, width);
    if (drawn.empty()) return "no progress line";
    const std::string& last = drawn.back();
    const auto at = last.find("] ");
    if (at == std::string::npos) return "no progress line: " + last;
    return last.substr(at + 2, last.find("  ", at + 2) - at - 2);
}

TEST(CliReport, TheProgressLineShowsThePathBelowSourceCutBetweenCharacters) {
    ::unsetenv("COLUMNS");
    EXPECT_EQ(ProgressShown(fs::path("子目录") / "短.wav", 80), "子目录/短.wav");
    std::string longName;
    for (int i = 0; i < 25; ++i) longName += "录音";
    const std::string shown = ProgressShown(fs::path("子目录") / (longName + "结尾.wav"), 80);
    EXPECT_TRUE(shown.starts_with("...")) << shown;
    EXPECT_TRUE(shown.ends_with("录音结尾.wav")) << shown;
}

// Every drawing fits the terminal's width, less its last column, however
// long the names; the percentage shows once every file is found.
TEST(CliReport, TheProgressLineFitsTheTerminalsWidth) {
    ::unsetenv("COLUMNS");
    std::string longName;
    for (int i = 0; i < 40; ++i) longName += "录音";
    const std::vector<fs::path> files{fs::path("a") / (longName + ".wav"), fs::path("b") / std::string(150, 'x').append(".wav"),
                                      fs::path("c") / "short.wav"};
    for (const unsigned short width : {30, 60, 100, 200}) {
        const std::vector<std::string> drawn = ProgressDrawn(files, width);
        ASSERT_FALSE(drawn.empty()) << width;
        for (const std::string& line : drawn) EXPECT_LT(ColumnsOf(line), width) << width << ": " << line;
        const auto percent = std::find_if(drawn.begin(), drawn.end(), [](const std::string& line) {
            return line.starts_with("[") && line.find("/3 ") != std::string::npos && line.find("%] ") != std::string::npos;
        });
        EXPECT_NE(percent, drawn.end()) << drawn.back();
    }
}

// COLUMNS, when set, takes the place of the terminal's width.
TEST(CliReport, ColumnsSetsTheProgressLinesWidth) {
    ::setenv("COLUMNS", "45", 1);
    const std::vector<std::string> drawn = ProgressDrawn({fs::path("a") / std::string(150, 'y').append(".wav")}, 200);
    ::unsetenv("COLUMNS");
    ASSERT_FALSE(drawn.empty());
    for (const std::string& line : drawn) EXPECT_LT(ColumnsOf(line), 45u) << line;
    EXPECT_GE(ColumnsOf(drawn.back()), 40u) << drawn.back();
}

} // namespace
} // namespace corvane::cli
