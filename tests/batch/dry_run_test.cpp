// A dry run reads what a run reads and writes, removes and makes nothing:
// its results are the run's, Converted standing for "would convert".
#include "batch/engine.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fixtures.h"

namespace corvane::batch {
namespace {

namespace fs = std::filesystem;
using convert::ConvertOutcome;
using testing::BuildRecording;
using testing::FilesBelow;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

struct Result {
    ConvertOutcome outcome;
    std::vector<std::string> outputs, replaces; // names
    bool operator==(const Result&) const = default;
};

std::map<std::string, Result> DryRunOver(const fs::path& src, const fs::path& out, convert::ConversionSettings settings) {
    std::map<std::string, Result> results;
    StreamCallbacks callbacks;
    callbacks.finished = [&](std::size_t, const Candidate& c, const JobResult& job) {
        Result result{job.report.outcome, {}, {}};
        for (const fs::path& p : job.report.outputs) result.outputs.push_back(p.filename().string());
        for (const fs::path& p : job.report.replaces) result.replaces.push_back(p.filename().string());
        results[c.sourcePath.lexically_relative(src).generic_string()] = result;
    };
    const std::atomic<bool> stop{false};
    ConvertFolder(src, out, settings, 2, stop, callbacks);
    return results;
}

TEST(DryRun, SaysWhatTheRunWouldDoAndTouchesNothing) {
    TempFolder dir;
    const fs::path src = dir / "src", out = dir / "out";
    WriteFile(src / "a.wav", BuildRecording(0x0083, 2, 2, 1));
    WriteFile(src / "b.wav", BuildRecording(0xA100, 1, 2, 2));
    WriteFile(src / "x" / "b.wav", BuildRecording(0x0083, 1, 1, 3)); // flat: the same output as b.wav
    WriteFile(src / "broken.wav", testing::RandomBytes(200, 4));
    convert::ConversionSettings settings;
    settings.splitChannels = true;
    // An output of an earlier run, and a killed run's temporary file.
    WriteFile(out / "a-1.wav", {'o', 'l', 'd'});
    WriteFile(out / ".b.wav.0123abcd.part", {'p'});

    convert::ConversionSettings dry = settings;
    dry.dryRun = true;
    const auto would = DryRunOver(src, out, dry);
    EXPECT_EQ(would, (std::map<std::string, Result>{
                         {"a.wav", {ConvertOutcome::Converted, {"a-1.wav", "a-2.wav"}, {"a-1.wav"}}},
                         {"b.wav", {ConvertOutcome::Failed, {}, {}}}, // loses its output to x/b.wav
                         {"broken.wav", {ConvertOutcome::Failed, {}, {}}},
                         {"x/b.wav", {ConvertOutcome::Converted, {"b.wav"}, {}}},
                     }));
    EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{".b.wav.0123abcd.part", "a-1.wav"})) << "nothing written or removed";
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    DryRunOver(src, dir / "elsewhere", dry);
    EXPECT_FALSE(fs::exists(dir / "elsewhere")) << "no folder made";

    // The run itself does what the dry run said.
    const auto done = DryRunOver(src, out, settings);
    for (const auto& [path, result] : done) {
        EXPECT_EQ(result.outcome, would.at(path).outcome) << path;
        EXPECT_EQ(result.outputs, would.at(path).outputs) << path;
    }
    EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"a-1.wav", "a-2.wav", "b.wav"}));

    // With -u, what is up to date is said so, as the run would.
    convert::ConversionSettings update = dry;
    update.update = true;
    const auto again = DryRunOver(src, out, update);
    EXPECT_EQ(again.at("a.wav").outcome, ConvertOutcome::UpToDate);
    EXPECT_EQ(again.at("x/b.wav").outcome, ConvertOutcome::UpToDate);
    fs::last_write_time(src / "a.wav", fs::last_write_time(src / "a.wav") - std::chrono::seconds(10));
    const auto touched = DryRunOver(src, out, update);
    EXPECT_EQ(touched.at("a.wav"), (Result{ConvertOutcome::Converted, {"a-1.wav", "a-2.wav"}, {"a-1.wav", "a-2.wav"}}));
}

} // namespace
} // namespace corvane::batch
