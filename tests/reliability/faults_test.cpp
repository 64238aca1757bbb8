// Failure injection: a full disk, a recording that changes or breaks while
// it is read, a target folder that cannot be made. Every one must end in a
// reported failure with no partial output and no change to existing files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "convert/recording.h"
#include "read_faults.h"
#include "reliability_support.h"

namespace corvane::reliability {
namespace {

constexpr std::uint64_t kDataStart = 44;           // where BuildRecording puts the frames
constexpr std::uint64_t kBlockOutput = 1600;        // one mono G.729A block as 16-bit PCM
const Bytes kOlderOutput{'o', 'l', 'd', 'e', 'r'};  // stands at the output path before each run

// A 20-block recording in dir/in and an older output in dir/out.
struct Scene {
    TempFolder dir;
    fs::path source = dir / "in" / "rec.wav";
    fs::path out = dir / "out";
    Scene() {
        WriteFile(source, BuildRecording(kG729, 1, 20, 7));
        WriteFile(out / "rec.wav", kOlderOutput);
    }
};

TEST(FullDisk, ConversionFailsWholeWhereverTheDiskFills) {
    struct Case {
        const char* name;
        rlim_t limit;
        bool converts;
    };
    const Case cases[] = {
        {"no room for the header", 0, false},
        {"room for the header only", 44, false},
        {"full part-way through a block", 44 + 7 * kBlockOutput + 123, false},
        {"one byte short", 44 + 20 * kBlockOutput - 1, false},
        {"exactly enough", 44 + 20 * kBlockOutput, true},
    };
    for (const Case& c : cases) {
        Scene scene;
        const auto before = Snapshot(scene.dir.path());
        ConvertReport report;
        {
            FileSizeLimit full(c.limit);
            report = ConvertRecording(scene.source, "rec.wav", scene.out, {});
        }
        EXPECT_EQ(report.Converted(), c.converts) << c.name << ": " << report.reason;
        if (c.converts) {
            EXPECT_EQ(ReadFile(scene.out / "rec.wav").size(), 44 + 20 * kBlockOutput) << c.name;
            EXPECT_EQ(Names(Snapshot(scene.out)), std::vector<std::string>{"rec.wav"}) << c.name;
            continue;
        }
        EXPECT_EQ(report.outcome, ConvertOutcome::Failed) << c.name;
        EXPECT_EQ(report.reason, "cannot write the output: File too large") << c.name;
        EXPECT_EQ(Snapshot(scene.dir.path()), before) << c.name << ": no partial output, the older file kept";
    }
}

// The compressed formats go through the same temporary file: a disk that
// fills anywhere, the encoder's last words at the close included, fails the
// file and leaves nothing.
TEST(FullDisk, CompressedOutputFailsWholeWhereverTheDiskFills) {
    using convert::OutputFormat;
    for (const auto& [format, name] : {std::pair{OutputFormat::Flac, "rec.flac"}, std::pair{OutputFormat::Opus, "rec.opus"},
                                       std::pair{OutputFormat::Mp3, "rec.mp3"}}) {
        if (!convert::OutputFormatAvailable(format)) continue;
        convert::ConversionSettings settings;
        settings.format = format;
        // The size of the whole file, from a run with room enough.
        std::uint64_t whole = 0;
        {
            Scene scene;
            ASSERT_TRUE(ConvertRecording(scene.source, "rec.wav", scene.out, settings).Converted()) << name;
            whole = ReadFile(scene.out / name).size();
            ASSERT_GT(whole, 100u) << name;
        }
        for (const std::uint64_t limit : {std::uint64_t{0}, whole / 2, whole - 1, whole}) {
            Scene scene;
            WriteFile(scene.out / name, kOlderOutput);
            const auto before = Snapshot(scene.dir.path());
            ConvertReport report;
            {
                FileSizeLimit full(limit);
                report = ConvertRecording(scene.source, "rec.wav", scene.out, settings);
            }
            if (limit == whole) {
                EXPECT_TRUE(report.Converted()) << name << ": " << report.reason;
                EXPECT_EQ(ReadFile(scene.out / name).size(), whole) << name;
                EXPECT_EQ(Names(Snapshot(scene.out)), (std::vector<std::string>{name, "rec.wav"})) << name;
                continue;
            }
            EXPECT_EQ(report.outcome, ConvertOutcome::Failed) << name << ", limit " << limit;
            EXPECT_EQ(report.reason, "cannot write the output: File too large") << name << ", limit " << limit;
            EXPECT_EQ(Snapshot(scene.dir.path()), before) << name << ", limit " << limit << ": no partial output";
        }
    }
}

// A file at the output path that cannot be read may be a recording: it is
// kept, and the reason carries the system's words.
TEST(TargetFaults, FileAtTheOutputPathThatCannotBeReadIsKept) {
    Scene scene;
    const auto before = Snapshot(scene.dir.path());
    ConvertReport report;
    {
        ReadFault fault(scene.out / "rec.wav", 0);
        report = ConvertRecording(scene.source, "rec.wav", scene.out, {});
        EXPECT_FALSE(report.Converted());
        EXPECT_TRUE(fault.Fired());
    }
    EXPECT_EQ(report.reason, "cannot tell whether " + (scene.out / "rec.wav").string() +
                                 " is a recording: Input/output error");
    EXPECT_EQ(Snapshot(scene.dir.path()), before);
}

// A recording that comes to stand at the output path while the conversion
// runs (another run, a copy by hand) is found right before the output would
// replace it, and kept.
TEST(TargetFaults, RecordingThatAppearsAtTheOutputPathMeanwhileIsKept) {
    Scene scene;
    const Bytes other = BuildRecording(kG729, 2, 3, 9);
    ReadFault fault(scene.source, kDataStart + 10 * 100, [&] { WriteFile(scene.out / "rec.wav", other); });
    const ConvertReport report = ConvertRecording(scene.source, "rec.wav", scene.out, {});
    EXPECT_TRUE(fault.Fired());
    EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(report.reason, "would replace the recording " + (scene.out / "rec.wav").string());
    EXPECT_EQ(Snapshot(scene.out), (std::map<std::string, Bytes>{{"rec.wav", other}})) << "no temporary file left";
}

TEST(SourceFaults, RecordingThatBreaksOrChangesWhileReadFailsWithoutOutput) {
    using Change = std::function<void(const Scene&)>;
    struct Case {
        const char* name;
        std::uint64_t position; // of the read that meets the fault
        Change change;          // empty: a read error (EIO) from there on
        const char* reason;     // part of the reported reason
    };
    const std::uint64_t midData = kDataStart + 10 * 100;
    const Case cases[] = {
        {"read error in the header", 0, {}, "read"},
        {"read error in the data", midData, {}, "read"},
        {"shrinks to before the reader", midData,
         [](const Scene& s) { fs::resize_file(s.source, kDataStart + 500); }, "shrank"},
        {"shrinks to ahead of the reader", midData,
         [](const Scene& s) { fs::resize_file(s.source, kDataStart + 1500); }, "shrank"},
        {"removed", midData, [](const Scene& s) { fs::remove(s.source); }, "removed or replaced"},
        {"replaced by another recording", midData,
         [](const Scene& s) {
             WriteFile(s.dir / "in" / "other", BuildRecording(kG729, 1, 20, 8));
             fs::rename(s.dir / "in" / "other", s.source);
         },
         "removed or replaced"},
    };
    // The same for a recording in another encoding, read through libsndfile
    // (-a): 16-bit PCM whose samples start where the frames do.
    convert::ConversionSettings allEncodings;
    allEncodings.allEncodings = true;
    const Bytes pcm = testing::BuildRiff(
        {{"fmt ", testing::FormatPayload(1, 1, 2, 16)}, {"data", testing::RandomBytes(20 * 100 * 16, 10)}});
    std::vector<bool> sources{false};
    if (convert::OtherEncodingsAvailable()) sources.push_back(true);
    for (const bool other : sources)
    for (const Case& c : cases) {
        SCOPED_TRACE(other ? "another encoding" : "G.729A");
        Scene scene;
        if (other) WriteFile(scene.source, pcm);
        const auto before = Snapshot(scene.out);
        bool partialWhenHit = false; // the output was under way when the fault came
        std::function<void()> action;
        if (c.change) {
            action = [&] {
                for (const auto& name : Names(Snapshot(scene.out))) partialWhenHit |= name.starts_with(".rec.wav.");
                c.change(scene);
            };
        }
        ReadFault fault(scene.source, c.position, action);
        const ConvertReport report =
            ConvertRecording(scene.source, "rec.wav", scene.out, other ? allEncodings : convert::ConversionSettings{});
        EXPECT_TRUE(fault.Fired()) << c.name << ": the fault was never reached";
        EXPECT_FALSE(report.Converted()) << c.name;
        EXPECT_EQ(report.outcome, ConvertOutcome::Failed) << c.name;
        EXPECT_NE(report.reason.find(c.reason), std::string::npos) << c.name << ": " << report.reason;
        if (c.change && c.position > kDataStart) {
            EXPECT_TRUE(partialWhenHit) << c.name;
        }
        EXPECT_EQ(Snapshot(scene.out), before) << c.name << ": no partial output, the older file kept";
    }
}

// Under a file-size limit (ulimit -f) the program is not ended by SIGXFSZ:
// the file that does not fit fails alone and the run reports it.
TEST(FullDisk, CommandLineReportsTheFileThatDidNotFitAndKeepsTheRest) {
    TempFolder dir;
    WriteFile(dir / "src" / "small.wav", BuildRecording(kG729, 1, 1, 1));
    WriteFile(dir / "src" / "big.wav", BuildRecording(kG729, 1, 20, 2));
    WriteFile(dir / "out" / "big.wav", kOlderOutput);
    ASSERT_TRUE(ConvertRecording(dir / "src" / "small.wav", "small.wav", dir / "expected", {}).Converted());

    const CliResult run = RunCli({"-j", "2", (dir / "src").string(), (dir / "out").string()}, dir.path(), 10000);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("failed: " + (dir / "src" / "big.wav").string() +
                           ": cannot write the output: File too large"),
              std::string::npos)
        << run.out;
    const auto out = Snapshot(dir / "out");
    EXPECT_EQ(Names(out), (std::vector<std::string>{"big.wav", "small.wav"})) << "no temporary file left";
    EXPECT_EQ(out.at("big.wav"), kOlderOutput);
    EXPECT_EQ(out.at("small.wav"), ReadFile(dir / "expected" / "small.wav"));
}

// A read error from the disk itself: reading /proc/self/mem at its start
// fails with EIO in whichever process reads it.
TEST(SourceFaults, CommandLineReportsAReadError) {
    TempFolder dir;
    WriteFile(dir / "src" / "good.wav", BuildRecording(kG729, 1, 2, 1));
    fs::create_symlink("/proc/self/mem", dir / "src" / "bad-sector.wav");
    const CliResult run = RunCli({(dir / "src").string(), (dir / "out").string()}, dir.path());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("bad-sector.wav: read: Input/output error"), std::string::npos) << run.out;
    EXPECT_EQ(Names(Snapshot(dir / "out")), std::vector<std::string>{"good.wav"});
}

TEST(TargetFaults, FolderThatCannotBeMadeIsAReportedFailure) {
    struct Case {
        const char* name;
        std::vector<std::string> args; // relative to the test folder
        int status;
        std::vector<std::string> outputs; // what the run adds below dir
    };
    // dir/blocker is a file, and so is dir/out/sub, where the mirrored
    // sub-folder would go.
    const std::vector<Case> cases{
        {"TARGET below a file", {"src", "blocker/out"}, 2, {}},
        {"mirrored sub-folder in the way", {"-r", "src", "out"}, 1, {"out/a.wav"}},
        {"one recording below a file", {"src/a.wav", "blocker/a.wav"}, 1, {}},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        WriteFile(dir / "src" / "a.wav", BuildRecording(kG729, 1, 2, 1));
        WriteFile(dir / "src" / "sub" / "b.wav", BuildRecording(kG729, 2, 2, 2));
        WriteFile(dir / "blocker", Bytes{'x'});
        WriteFile(dir / "out" / "sub", Bytes{'y'});
        auto before = Snapshot(dir.path());
        std::vector<std::string> args;
        for (const auto& a : c.args) args.push_back(a.starts_with("-") ? a : (dir / a).string());
        const CliResult run = RunCli(args, dir.path());
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out << run.err;
        auto after = Snapshot(dir.path());
        for (const auto& added : c.outputs) {
            EXPECT_EQ(after.erase(added), 1u) << c.name << ": " << added << " missing";
        }
        EXPECT_EQ(after, before) << c.name << ": only the listed outputs added, nothing else changed";
    }
}

} // namespace
} // namespace corvane::reliability
