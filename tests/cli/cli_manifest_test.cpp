// The manifest of a run (--manifest), `verify`, the per-file fields of the
// --json report, and which stream the reports go to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "fixtures.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::BuildRecording;
using testing::BuildRiff;
using testing::CliChild;
using testing::FormatPayload;
using testing::Quote;
using testing::RandomBytes;
using testing::TempFolder;
using testing::WriteFile;

std::string Sha256sum(const fs::path& path) {
    FILE* pipe = ::popen(("sha256sum " + Quote(path)).c_str(), "r");
    if (pipe == nullptr) return "no sha256sum";
    char digest[65] = {};
    const std::size_t got = std::fread(digest, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(digest, got);
}

std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(json::parse(line));
    }
    return lines;
}

std::vector<json> ManifestLines(const fs::path& manifest) {
    std::ifstream in(manifest, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return JsonLines(text.str());
}

// Runs corvane2wav with `args`; its exit status and both streams.
struct CliOutcome {
    int status = -1;
    std::string out, err;
};
CliOutcome Corvane(const std::vector<std::string>& args) {
    CliChild child(args);
    if (!child.Started()) return {};
    child.CloseInput();
    const int status = child.Wait();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, child.Out(), child.Err()};
}

// A path from the manifest's text, or from its hex form when it has one.
fs::path PathOf(const json& object, const std::string& name) {
    if (object.contains(name + "_hex")) {
        const std::string hex = object[name + "_hex"];
        std::string bytes;
        for (std::size_t i = 0; i < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return fs::path(bytes);
    }
    return fs::path(object[name].get<std::string>());
}

// Recordings of every kind the digests must follow: one and two channels,
// both codecs, one whose output passes the writer's 256 KiB buffer, one cut
// short and one whose header was never completed (their sizes come out
// otherwise than stated), and a name that is not UTF-8.
struct Archive {
    TempFolder dir;
    fs::path source = dir / "src";
    Archive() {
        WriteFile(source / "a" / "mono.wav", BuildRecording(0x0083, 1, 10, 1));
        WriteFile(source / "a" / "stereo.wav", BuildRecording(0x0083, 2, 7, 2));
        WriteFile(source / "b" / "g7231.wav", BuildRecording(0xA100, 2, 5, 3));
        WriteFile(source / "b" / "long.wav", BuildRecording(0x0083, 1, 200, 4));
        testing::Bytes cut = BuildRiff({{"fmt ", FormatPayload(0x0083, 1, 10, 1)}, {"data", RandomBytes(3000, 5)}}, 9000);
        WriteFile(source / "b" / "cut.wav", cut);
        testing::Bytes open = BuildRiff({{"fmt ", FormatPayload(0x0083, 1, 10, 1)}, {"data", RandomBytes(20'000, 6)}}, 0xFFFFFFFF);
        WriteFile(source / "b" / "open.wav", open);
        WriteFile(source / "c" / "caf\xe9.wav", BuildRecording(0x0083, 1, 3, 7));
        WriteFile(source / "c" / "notes.txt", testing::Bytes(10, 'x'));
        // A-law, read by libsndfile with -a (passed over otherwise).
        WriteFile(source / "d" / "alaw.wav", BuildRiff({{"fmt ", FormatPayload(6, 1, 1, 8)}, {"data", RandomBytes(4001, 8)}}));
    }
};

TEST(CliManifest, RecordsTheDigestsSha256sumGivesForEveryRecordingAndOutput) {
    Archive archive;
    for (const std::string options : {"", "-e alaw", "-m", "--split-channels", "-f flac", "-f mp3", "-a", "-a -f flac"}) {
        SCOPED_TRACE(options);
        const fs::path target = archive.dir / ("out" + options), plain = archive.dir / ("plain" + options);
        const fs::path manifest = archive.dir / ("m" + options + ".jsonl");
        std::vector<std::string> args;
        std::istringstream words(options);
        for (std::string w; words >> w;) args.push_back(w);
        std::vector<std::string> withManifest = args;
        withManifest.insert(withManifest.end(), {"-r", "--manifest", manifest.native(), archive.source.native(), target.native()});
        const CliOutcome run = Corvane(withManifest);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::vector<json> lines = ManifestLines(manifest);
        const std::size_t recordings = options.starts_with("-a") ? 8 : 7;
        ASSERT_EQ(lines.size(), 2u + recordings) << run.out;
        EXPECT_EQ(lines.front()["manifest"], "corvane2wav-manifest");
        EXPECT_FALSE(lines.front()["host"].get<std::string>().empty());
        EXPECT_EQ(lines.front()["source"], archive.source.native());
        EXPECT_EQ(lines.back()["totals"]["converted"], recordings);
        std::size_t outputs = 0;
        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
            const json& line = lines[i];
            const fs::path source = PathOf(line, "source");
            EXPECT_EQ(line["status"], "converted");
            EXPECT_EQ(line["source_sha256"], Sha256sum(source)) << source;
            EXPECT_EQ(line["source_bytes"], fs::file_size(source)) << source;
            for (const json& output : line["outputs"]) {
                const fs::path path = PathOf(output, "path");
                EXPECT_EQ(output["sha256"], Sha256sum(path)) << path;
                EXPECT_EQ(output["bytes"], fs::file_size(path)) << path;
                ++outputs;
            }
        }
        EXPECT_EQ(outputs, options == "--split-channels" ? 9u : recordings);
        // Taking the digests changes no byte of any output.
        std::vector<std::string> without = args;
        without.insert(without.end(), {"-r", archive.source.native(), plain.native()});
        ASSERT_EQ(Corvane(without).status, 0);
        for (const auto& entry : fs::recursive_directory_iterator(plain)) {
            if (!entry.is_regular_file()) continue;
            const fs::path twin = target / entry.path().lexically_relative(plain);
            EXPECT_EQ(testing::ReadFile(entry.path()), testing::ReadFile(twin)) << twin;
        }
    }
}

TEST(CliManifest, AManifestThatCannotBeWrittenIsBadUsageBeforeAnythingIsConverted) {
    Archive archive;
    for (const std::string& manifest : {std::string("/dev/full"), (archive.dir / "no-folder" / "m.jsonl").native()}) {
        const CliOutcome run = Corvane({"--manifest", manifest, archive.source.native(), (archive.dir / "out").native()});
        EXPECT_EQ(run.status, 2) << manifest;
        EXPECT_NE(run.err.find("cannot write the manifest '" + manifest + "': "), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(archive.dir / "out")) << manifest;
    }
}

// Which recording each verify line names, and what it says.
std::map<std::string, std::string> VerifyLines(const std::string& out) {
    std::map<std::string, std::string> said;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(".wav: ");
        if (colon != std::string::npos) said[fs::path(line.substr(0, colon + 4)).filename().string()] = line.substr(colon + 6);
    }
    return said;
}

TEST(CliVerify, TellsWhatChangedAndWhatIsMissing) {
    TempFolder dir;
    const fs::path source = dir / "src", target = dir / "out", manifest = dir / "night.jsonl";
    const std::vector<std::string> names{"same.wav",    "output-changed.wav", "source-changed.wav", "output-gone.wav",
                                         "source-renamed.wav", "output-renamed.wav", "\xff-same.wav", "\xfe-changed.wav"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        WriteFile(source / names[i], BuildRecording(0x0083, 1, 4, static_cast<std::uint32_t>(i + 1)));
    }
    ASSERT_EQ(Corvane({"--manifest", manifest.native(), source.native(), target.native()}).status, 0);
    const CliOutcome clean = Corvane({"verify", manifest.native()});
    EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
    EXPECT_NE(clean.out.find("verified 8 recordings (16 files)"), std::string::npos) << clean.out;
    EXPECT_NE(clean.out.find("ok 8, changed 0, missing 0"), std::string::npos) << clean.out;
    EXPECT_TRUE(VerifyLines(clean.out).empty()) << "only what is not as recorded: " << clean.out;
    EXPECT_EQ(VerifyLines(Corvane({"verify", "-v", manifest.native()}).out).size(), 8u);

    std::ofstream(target / "output-changed.wav", std::ios::app) << 'x';
    {
        std::fstream file(source / "source-changed.wav", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(100);
        file.put('\x55'); // the same size, another byte
    }
    fs::remove(target / "output-gone.wav");
    fs::rename(source / "source-renamed.wav", source / "renamed.wav");
    fs::rename(target / "output-renamed.wav", target / "renamed.wav");
    std::ofstream(target / "\xfe-changed.wav", std::ios::app) << 'x';

    const CliOutcome damaged = Corvane({"verify", "-j", "3", manifest.native()});
    EXPECT_EQ(damaged.status, 1) << damaged.out;
    EXPECT_NE(damaged.out.find("ok 2, changed 3, missing 3"), std::string::npos) << damaged.out;
    const auto said = VerifyLines(damaged.out);
    const std::map<std::string, std::string> expected{
        {"output-changed.wav", "changed (output " + (target / "output-changed.wav").native() + ")"},
        {"source-changed.wav", "changed (source)"},
        {"output-gone.wav", "missing (output " + (target / "output-gone.wav").native() + ")"},
        {"source-renamed.wav", "missing (source)"},
        {"output-renamed.wav", "missing (output " + (target / "output-renamed.wav").native() + ")"},
        {"\\xfe-changed.wav", "changed (output " + target.native() + "/\\xfe-changed.wav)"},
    };
    EXPECT_EQ(said, expected) << damaged.out;

    // The same in JSON, with the names given back byte for byte.
    const CliOutcome json = Corvane({"verify", "--json", manifest.native()});
    EXPECT_EQ(json.status, 1);
    std::map<std::string, std::string> statuses;
    for (const auto& line : JsonLines(json.out)) {
        if (line.contains("summary")) {
            EXPECT_EQ(line["summary"]["changed"], 3);
            continue;
        }
        statuses[PathOf(line, "source").filename().string()] =
            line["status"].get<std::string>() + "/" + line["source_status"].get<std::string>() + "/" +
            line["outputs"][0]["status"].get<std::string>();
    }
    const std::map<std::string, std::string> expectedStatuses{
        {"same.wav", "ok/ok/ok"},
        {"output-changed.wav", "changed/ok/changed"},
        {"source-changed.wav", "changed/changed/ok"},
        {"output-gone.wav", "missing/ok/missing"},
        {"source-renamed.wav", "missing/missing/ok"},
        {"output-renamed.wav", "missing/ok/missing"},
        {"\xff-same.wav", "ok/ok/ok"},
        {"\xfe-changed.wav", "changed/ok/changed"},
    };
    EXPECT_EQ(statuses, expectedStatuses) << json.out;
}

TEST(CliVerify, TakesTheManifestsOfSharesAndOfUpdateRuns) {
    TempFolder dir;
    const fs::path source = dir / "src", target = dir / "out";
    std::ofstream first(dir / "first.list"), second(dir / "second.list");
    for (int i = 0; i < 6; ++i) {
        const std::string name = "d" + std::to_string(i % 2) + "/call-" + std::to_string(i) + ".wav";
        WriteFile(source / name, BuildRecording(0x0083, 1, 3, static_cast<std::uint32_t>(i + 1)));
        (i < 3 ? first : second) << name << "\n";
    }
    first.close();
    second.close();
    for (const char* share : {"first", "second"}) {
        ASSERT_EQ(Corvane({"-r", "--files-from", (dir / (std::string(share) + ".list")).native(), "--manifest",
                           (dir / (std::string(share) + ".jsonl")).native(), source.native(), target.native()})
                      .status,
                  0);
    }
    const CliOutcome both = Corvane({"verify", (dir / "first.jsonl").native(), (dir / "second.jsonl").native()});
    EXPECT_EQ(both.status, 0) << both.out << both.err;
    EXPECT_NE(both.out.find("verified 6 recordings (12 files)"), std::string::npos) << both.out;

    // A night with nothing to do: every recording up to date, recorded by
    // size and time.
    const fs::path night = dir / "night2.jsonl";
    ASSERT_EQ(Corvane({"-r", "-u", "--manifest", night.native(), source.native(), target.native()}).status, 0);
    const std::vector<json> lines = ManifestLines(night);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1]["status"], "up-to-date");
    EXPECT_TRUE(lines[1]["source_sha256"].is_null());
    EXPECT_EQ(lines.back()["totals"]["up_to_date"], 6);
    EXPECT_EQ(Corvane({"verify", night.native()}).status, 0);
    // An output given another time is no longer as that night found it.
    const fs::path touched = target / "d0" / "call-0.wav";
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, touched.c_str(), times, 0), 0);
    const CliOutcome after = Corvane({"verify", night.native()});
    EXPECT_EQ(after.status, 1);
    EXPECT_NE(after.out.find("call-0.wav: changed (output " + touched.native() + ")"), std::string::npos) << after.out;
    // Its bytes are as the first night wrote them.
    EXPECT_EQ(Corvane({"verify", (dir / "first.jsonl").native()}).status, 0);
    // With both nights given, the later line of a recording is the one checked.
    EXPECT_EQ(Corvane({"verify", (dir / "first.jsonl").native(), (dir / "second.jsonl").native(), night.native()}).status, 1);
    // The later night's lines keep the first night's digests where the sizes
    // agree: a byte changed in place, size and time put back, is still seen.
    const fs::path other = target / "d1" / "call-1.wav";
    const struct timespec kept = testing::ModificationTime(other);
    {
        std::fstream file(other, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(200);
        file.put('\x11');
    }
    testing::SetModificationTime(other, kept);
    EXPECT_EQ(Corvane({"verify", night.native()}).out.find("call-1.wav: changed"), std::string::npos)
        << "alone, the night found up to date sees the size and time only";
    const CliOutcome all = Corvane({"verify", (dir / "first.jsonl").native(), (dir / "second.jsonl").native(), night.native()});
    EXPECT_NE(all.out.find("call-1.wav: changed (output " + other.native() + ")"), std::string::npos) << all.out;
}

TEST(CliVerify, RefusesWhatIsNoManifest) {
    TempFolder dir;
    std::ofstream(dir / "text.jsonl") << "hello\n";
    std::ofstream(dir / "other.jsonl") << "{\"summary\":{}}\n";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"verify"}, "missing MANIFEST"},
        {{"verify", (dir / "none.jsonl").native()}, "cannot read the manifest"},
        {{"verify", (dir / "text.jsonl").native()}, "line 1: not a JSON object"},
        {{"verify", (dir / "other.jsonl").native()}, "is not a corvane2wav manifest"},
    };
    // A manifest cut off (the run was killed) is checked as far as it goes, and said to be cut.
    {
        const fs::path source = dir / "src", manifest = dir / "night.jsonl";
        WriteFile(source / "a.wav", BuildRecording(0x0083, 1, 2, 1));
        ASSERT_EQ(Corvane({"--manifest", manifest.native(), source.native(), (dir / "out").native()}).status, 0);
        std::vector<std::string> lines;
        {
            std::ifstream in(manifest);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
        }
        std::ofstream(manifest) << lines[0] << "\n" << lines[1] << "\n";
        const CliOutcome cut = Corvane({"verify", manifest.native()});
        EXPECT_EQ(cut.status, 0) << cut.out;
        EXPECT_NE(cut.out.find("verified 1 recordings"), std::string::npos) << cut.out;
        EXPECT_NE(cut.err.find("no totals line: the run that wrote it did not end"), std::string::npos) << cut.err;
    }
    for (const Case& c : cases) {
        const CliOutcome run = Corvane(c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

TEST(CliJson, GivesCodecChannelsRateSecondsFormatAndTheFilesSize) {
    TempFolder dir;
    const fs::path source = dir / "src";
    WriteFile(source / "g729.wav", BuildRecording(0x0083, 1, 10, 1));  // 100 frames of 10 ms
    WriteFile(source / "g7231.wav", BuildRecording(0xA100, 2, 5, 2));  // 25 frames of 30 ms
    WriteFile(source / "pcm.wav", BuildRiff({{"fmt ", FormatPayload(1, 1, 2, 16)}, {"data", RandomBytes(100, 3)}}));
    struct Case {
        std::vector<std::string> options;
        std::string format;
        std::size_t outputs;
    };
    const Case cases[] = {{{}, "wav", 1}, {{"--split-channels"}, "wav", 2}, {{"-e", "ulaw"}, "wav", 1}, {{"-f", "flac"}, "flac", 1}};
    int n = 0;
    for (const Case& c : cases) {
        const fs::path target = dir / ("out" + std::to_string(n++));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--json", source.native(), target.native()});
        const CliOutcome run = Corvane(args);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        std::map<std::string, json> byName;
        for (const auto& line : JsonLines(run.out)) {
            if (line.contains("source")) byName[PathOf(line, "source").filename().string()] = line;
        }
        ASSERT_EQ(byName.size(), 3u) << run.out;
        const json& g729 = byName["g729.wav"];
        EXPECT_EQ(g729["codec"], "g729a");
        EXPECT_EQ(g729["channels"], 1);
        EXPECT_EQ(g729["rate"], 8000);
        EXPECT_DOUBLE_EQ(g729["seconds"].get<double>(), 1.0);
        EXPECT_EQ(g729["format"], c.format);
        EXPECT_EQ(g729["output_bytes"], fs::file_size(PathOf(g729, "output")));
        const json& g7231 = byName["g7231.wav"];
        EXPECT_EQ(g7231["codec"], "g7231");
        EXPECT_EQ(g7231["channels"], 2);
        EXPECT_DOUBLE_EQ(g7231["seconds"].get<double>(), 0.75);
        std::uintmax_t written = 0;
        for (const auto& entry : fs::directory_iterator(target)) {
            if (entry.path().filename().string().starts_with("g7231")) written += entry.file_size();
        }
        EXPECT_EQ(g7231["output_bytes"], written);
        const json& pcm = byName["pcm.wav"];
        EXPECT_EQ(pcm["status"], "passed-over");
        EXPECT_TRUE(pcm["codec"].is_null() && pcm["seconds"].is_null() && pcm["format"].is_null()) << pcm;
        EXPECT_EQ(pcm["output_bytes"], 0);
        (void)c.outputs;
    }
}

// Reports (each file, failures, the summary) go to standard output in every
// mode; standard error holds only diagnostics.
TEST(CliStreams, FailuresAreReportsOnStandardOutputInEveryMode) {
    TempFolder dir;
    const fs::path source = dir / "src";
    WriteFile(source / "good.wav", BuildRecording(0x0083, 1, 2, 1));
    WriteFile(source / "broken.wav", testing::Bytes{'R', 'I', 'F', 'F', 1, 2});
    for (const std::string mode : {"", "-q", "-v", "--json"}) {
        std::vector<std::string> args;
        if (!mode.empty()) args.push_back(mode);
        args.insert(args.end(), {source.native(), (dir / ("out" + mode)).native()});
        const CliOutcome run = Corvane(args);
        EXPECT_EQ(run.status, 3) << mode << ": the one failure is a damaged recording";
        EXPECT_NE(run.out.find("broken.wav"), std::string::npos) << mode << ": " << run.out;
        EXPECT_EQ(run.err, "") << mode;
    }
}

} // namespace
} // namespace corvane::cli
