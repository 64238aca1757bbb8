// Candidates passed over before a run reads them (excluded, not settled)
// take no part in it: they are reported once, in run order, and never share
// an output with a recording that is converted.
#include "batch/pass_over.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "batch/engine.h"
#include "fixtures.h"

namespace corvane::batch {
namespace {

namespace fs = std::filesystem;
using convert::ConvertOutcome;
using testing::BuildRecording;
using testing::FilesBelow;
using testing::TempFolder;
using testing::WriteFile;

struct Outcomes {
    std::mutex lock;
    std::map<std::string, ConvertOutcome> byPath; // below SOURCE
    std::map<std::string, std::string> reasons;
    std::size_t started = 0;
};

std::map<std::string, ConvertOutcome> RunOver(const fs::path& src, const fs::path& out, bool mirror, unsigned jobs,
                                          const PassOver& passOver, std::map<std::string, std::string>* reasons = nullptr,
                                          std::size_t* startedCount = nullptr) {
    Outcomes outcomes;
    StreamCallbacks callbacks;
    callbacks.started = [&](std::size_t, const Candidate&) { ++outcomes.started; };
    callbacks.finished = [&](std::size_t, const Candidate& c, const JobResult& result) {
        const std::string path = c.sourcePath.lexically_relative(src).generic_string();
        EXPECT_TRUE(outcomes.byPath.emplace(path, result.report.outcome).second) << path << " reported twice";
        outcomes.reasons[path] = result.report.reason;
    };
    convert::ConversionSettings settings;
    settings.mirrorSubfolders = mirror;
    const std::atomic<bool> stop{false};
    ConvertFolder(src, out, settings, jobs, stop, callbacks, {}, &passOver);
    if (reasons) *reasons = outcomes.reasons;
    if (startedCount) *startedCount = outcomes.started;
    return outcomes.byPath;
}

// Flat, x/a.wav and y/a.wav share an output; with y excluded, x/a.wav is
// the only one that writes it and converts.
TEST(PassOver, AnExcludedRecordingSharesNoOutput) {
    TempFolder dir;
    const fs::path src = dir / "src";
    WriteFile(src / "x" / "a.wav", BuildRecording(0x0083, 1, 1, 1));
    WriteFile(src / "y" / "a.wav", BuildRecording(0x0083, 1, 1, 2));
    WriteFile(src / "y" / "b.wav", BuildRecording(0x0083, 1, 1, 3));
    WriteFile(src / "z.wav", BuildRecording(0x0083, 1, 1, 4));
    for (const bool mirror : {false, true}) {
        for (const unsigned jobs : {1u, 3u}) {
            SCOPED_TRACE(std::string(mirror ? "mirrored, " : "flat, ") + std::to_string(jobs) + " jobs");
            const fs::path out = dir / ("out" + std::to_string(mirror) + std::to_string(jobs));
            ExcludeRules rules(src);
            rules.Add("y/");
            rules.Add("z.wav");
            std::size_t started = 0;
            const auto outcomes = RunOver(src, out, mirror, jobs, PassOver(src, std::move(rules)), nullptr, &started);
            EXPECT_EQ(outcomes, (std::map<std::string, ConvertOutcome>{{"x/a.wav", ConvertOutcome::Converted},
                                                                       {"y/a.wav", ConvertOutcome::Excluded},
                                                                       {"y/b.wav", ConvertOutcome::Excluded},
                                                                       {"z.wav", ConvertOutcome::Excluded}}));
            EXPECT_EQ(started, 1u) << "a file passed over is never started";
            EXPECT_EQ(FilesBelow(out), std::vector<std::string>{mirror ? "x/a.wav" : "a.wav"});
        }
    }
}

// A file modified less than the settle time before the run began (or after
// it) is not settled; an older one converts. Without a settle time every
// file is taken.
TEST(PassOver, FilesModifiedShortlyBeforeTheRunAreNotSettled) {
    TempFolder dir;
    const fs::path src = dir / "src";
    for (const char* name : {"old.wav", "recent.wav", "future.wav"}) {
        WriteFile(src / name, BuildRecording(0x0083, 1, 1, 1));
    }
    const auto runStart = fs::file_time_type::clock::now();
    using std::chrono::seconds;
    fs::last_write_time(src / "old.wav", runStart - seconds(3600));
    fs::last_write_time(src / "recent.wav", runStart - seconds(100));
    fs::last_write_time(src / "future.wav", runStart + seconds(100));
    std::map<std::string, std::string> reasons;
    const auto settled = RunOver(src, dir / "out", false, 2, PassOver(src, ExcludeRules(src), seconds(300), runStart), &reasons);
    EXPECT_EQ(settled, (std::map<std::string, ConvertOutcome>{{"future.wav", ConvertOutcome::NotSettled},
                                                              {"old.wav", ConvertOutcome::Converted},
                                                              {"recent.wav", ConvertOutcome::NotSettled}}));
    EXPECT_EQ(reasons["recent.wav"], "not settled: modified 100 s before the run began (less than 300 s)");
    EXPECT_EQ(reasons["future.wav"], "not settled: modified after the run began");
    EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{"old.wav"});

    const auto all = RunOver(src, dir / "all", false, 2, PassOver(src, ExcludeRules(src), seconds(0), runStart));
    EXPECT_EQ(all.size(), 3u);
    for (const auto& [path, outcome] : all) EXPECT_EQ(outcome, ConvertOutcome::Converted) << path;
}

} // namespace
} // namespace corvane::batch
