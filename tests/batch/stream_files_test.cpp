// A streamed run's files: each output in place and whole when its result
// is given on, the run within the files the process may open, and an
// output that cannot be written or placed failing only its own file.
#include "batch/engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "engine_runs.h"
#include "fixtures.h"
#include "process_limits.h"
#include "stream_outcome.h"

namespace corvane::batch {
namespace {

namespace fs = std::filesystem;
using namespace testing::fixtures;
using convert::ConvertOutcome;

// Many small recordings, as a recorder leaves them: f00.wav ... in one
// folder, of every kind: two channels at odd places (G.723.1 and G.729A in
// turn), one channel at even ones (G.729A, G.729A cut part-way through a
// block, G.723.1, G.729A with no audio in turn). Their outputs when each is converted alone go to `reference`;
// the reports of those conversions come back by name.
std::map<std::string, convert::ConvertReport> SmallRecordings(const fs::path& src, const fs::path& reference,
                                                              const convert::ConversionSettings& settings, int count) {
    std::map<std::string, convert::ConvertReport> reports;
    for (int i = 0; i < count; ++i) {
        const std::string name = (i < 10 ? "f0" : "f") + std::to_string(i) + ".wav";
        const auto seed = static_cast<std::uint32_t>(100 + i);
        const std::size_t blocks = 1 + i % 3;
        Bytes recording;
        if (i % 2 != 0) {
            recording = BuildRecording(i % 4 == 1 ? 0xA100 : 0x0083, 2, blocks, seed);
        } else if (i / 2 % 4 == 0) {
            recording = BuildRecording(kG729, 1, blocks, seed);
        } else if (i / 2 % 4 == 1) {
            recording = BuildRecording(kG729, 1, blocks + 1, seed);
            recording.erase(recording.end() - 57, recording.end());
        } else if (i / 2 % 4 == 2) {
            recording = BuildRecording(kG7231, 1, blocks, seed);
        } else {
            recording = BuildRecording(kG729, 1, 0, seed);
        }
        WriteFile(src / name, recording);
        reports[name] = convert::ConvertRecording(src / name, name, reference, settings);
        EXPECT_TRUE(reports[name].Converted()) << name;
    }
    return reports;
}

// Every output of a run over many small recordings is the one converting
// each alone gives, and it stands whole under its name by the time its
// result is given on; each result comes once, with one job in run order;
// nothing temporary is left. A stop part-way: what was started is finished
// and in place, the rest is not started, nothing is left behind.
TEST(ConvertFolder, ManySmallRecordingsAreInPlaceWhenReported) {
    TempFolder dir;
    for (const bool split : {false, true}) {
        convert::ConversionSettings settings;
        settings.splitChannels = split;
        const fs::path src = dir / ("src" + std::to_string(split));
        const fs::path reference = dir / ("reference" + std::to_string(split));
        const auto aloneReports = SmallRecordings(src, reference, settings, 40);
        for (const unsigned jobs : {1u, 3u}) {
            for (const std::size_t stopAt : {std::size_t{0}, std::size_t{12}}) {
                SCOPED_TRACE(std::string(split ? "split, " : "") + std::to_string(jobs) + " jobs" +
                             (stopAt != 0 ? ", stopped" : ""));
                const fs::path out = dir / ("out" + std::to_string(split) + std::to_string(jobs) + std::to_string(stopAt));
                std::atomic<bool> stop{false};
                std::mutex lock;
                std::size_t started = 0;
                std::vector<std::size_t> order;
                std::map<std::string, std::size_t> reported;
                std::size_t converted = 0;
                StreamCallbacks callbacks;
                callbacks.started = [&](std::size_t, const Candidate&) {
                    if (++started == stopAt) stop = true;
                };
                callbacks.finished = [&](std::size_t index, const Candidate& c, const JobResult& r) {
                    std::lock_guard guard(lock);
                    order.push_back(index);
                    ++reported[c.fileName.string()];
                    EXPECT_EQ(r.report.outcome, ConvertOutcome::Converted) << c.fileName << ": " << r.report.reason;
                    if (r.report.outcome != ConvertOutcome::Converted) return;
                    ++converted;
                    // The report of converting it alone.
                    const convert::ConvertReport& alone = aloneReports.at(c.fileName.string());
                    EXPECT_EQ(r.report.reason, alone.reason) << c.fileName;
                    EXPECT_EQ(r.report.inputBytes, alone.inputBytes) << c.fileName;
                    EXPECT_EQ(r.report.outputBytes, alone.outputBytes) << c.fileName;
                    EXPECT_EQ(r.report.decoderWarnings, alone.decoderWarnings) << c.fileName;
                    ASSERT_EQ(r.report.outputs.size(), alone.outputs.size()) << c.fileName;
                    for (std::size_t k = 0; k < alone.outputs.size(); ++k) {
                        const fs::path& output = r.report.outputs[k];
                        EXPECT_EQ(output, out / alone.outputs[k].filename());
                        EXPECT_EQ(ReadFile(output), ReadFile(reference / output.filename())) << output;
                    }
                };
                const StreamTotals totals = ConvertFolder(src, out, settings, jobs, stop, callbacks);
                EXPECT_TRUE(totals.feed);
                for (const auto& [name, times] : reported) EXPECT_EQ(times, 1u) << name;
                EXPECT_EQ(reported.size() + totals.notStarted, aloneReports.size());
                if (stopAt == 0) {
                    EXPECT_EQ(totals.notStarted, 0u);
                    ExpectSameFiles(out, reference);
                } else {
                    EXPECT_GE(reported.size(), stopAt);
                    EXPECT_LE(reported.size(), stopAt + jobs - 1) << "nothing starts after the stop";
                    // Exactly the outputs of the recordings reported, each whole.
                    std::vector<std::string> expected;
                    for (const std::string& name : FilesBelow(reference)) {
                        const std::string recording = name.substr(0, 3) + ".wav";
                        if (reported.contains(recording)) expected.push_back(name);
                    }
                    EXPECT_EQ(FilesBelow(out), expected) << "nothing else, nothing temporary";
                    for (const auto& name : expected) EXPECT_EQ(ReadFile(out / name), ReadFile(reference / name)) << name;
                }
                EXPECT_EQ(converted, reported.size());
                if (jobs == 1) {
                    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i) << "run order";
                }
            }
        }
    }
}

#ifndef _WIN32
// The files the process has open now and `more` (Linux, which lists them in
// /proc/self/fd).
rlim_t FilesOpenAnd(rlim_t more) {
    rlim_t open = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++open;
    return open - 1 + more; // less the listing's own
}

// However many jobs, a run keeps within the files the process may open:
// with room for a few conversions at once, every file of a tree is
// converted, split or whole, and no folder goes unlisted; the run is the
// one a single job gives without a limit.
TEST(ConvertFolder, ManyJobsKeepWithinTheFilesTheProcessMayOpen) {
    TempFolder dir;
    const fs::path src = dir / "src";
    for (int folder = 0; folder < 8; ++folder) {
        for (int i = 0; i < 12; ++i) {
            char path[32];
            std::snprintf(path, sizeof path, "d%d/f%d-%d.wav", folder, folder, i);
            WriteFile(src / path, BuildRecording(i % 3 == 0 ? 0xA100 : 0x0083, static_cast<std::uint16_t>(1 + i % 2), 1,
                                                 static_cast<std::uint32_t>(12 * folder + i)));
        }
    }
    for (const bool split : {false, true}) {
        for (const bool mirror : {false, true}) {
            SCOPED_TRACE(std::string(split ? "split, " : "") + (mirror ? "mirrored" : "flat"));
            const std::string tag = std::to_string(split) + std::to_string(mirror);
            convert::ConversionSettings settings;
            settings.mirrorSubfolders = mirror;
            settings.splitChannels = split;
            const Outcome whole = WalkThenConvert(src, dir / ("whole" + tag), settings, 1);
            Outcome limited;
            std::mutex lock;
            std::atomic<bool> stop{false};
            std::vector<std::string> unlisted;
            StreamTotals totals;
            {
                const testing::SoftLimit limit(RLIMIT_NOFILE, FilesOpenAnd(16));
                totals = ConvertFolder(
                    src, dir / ("limited" + tag), settings, 64, stop, Recording(limited),
                    [&](const fs::path& folder, const std::string& reason) {
                        unlisted.push_back(folder.string() + ": " + reason);
                    },
                    Linked(limited, lock));
            }
            EXPECT_TRUE(totals.feed);
            EXPECT_EQ(unlisted, std::vector<std::string>{});
            ExpectSameRun(limited, whole, 64);
            for (const auto& [path, result] : limited.results) {
                EXPECT_EQ(result.report.outcome, ConvertOutcome::Converted) << path << ": " << result.report.reason;
            }
            ExpectSameFiles(dir / ("limited" + tag), dir / ("whole" + tag));
        }
    }
}

#endif

// A file whose output cannot be written or put in place fails alone, with
// the reason a conversion of it alone gives, and leaves nothing; of a split
// recording neither output stands. The others are converted as ever.
TEST(ConvertFolder, AnOutputThatCannotBeWrittenOrPlacedFailsOnlyItsFile) {
    struct Case {
        std::string what;
        bool split;
        std::string failing; // the recording that fails
        std::function<void(const fs::path& out)> prepare;
        std::string reason; // how its reason begins
        bool fullDisk = false;
    };
    std::vector<Case> cases{
        {"a folder at an output name", false, "f04.wav", [](const fs::path& out) { WriteFile(out / "f04.wav" / "x", {}); },
         "f04.wav is not a regular file: a folder"},
        {"a folder at the second name of a split recording", true, "f05.wav",
         [](const fs::path& out) { WriteFile(out / "f05-2.wav" / "x", {}); }, "f05-2.wav is not a regular file: a folder"},
    };
#ifndef _WIN32
    cases.push_back({"a disk that fills for the longest recording", false, "long.wav", [](const fs::path&) {},
                     "cannot write the output: File too large", true});
#endif
    for (const Case& c : cases) {
        for (const unsigned jobs : {1u, 3u}) {
            SCOPED_TRACE(c.what + ", " + std::to_string(jobs) + " jobs");
            TempFolder dir;
            convert::ConversionSettings settings;
            settings.splitChannels = c.split;
            const auto names = SmallRecordings(dir / "src", dir / "reference", settings, 12);
            // 20 blocks: 32,044 bytes of output, where every other is at most 14,444.
            WriteFile(dir / "src" / "long.wav", BuildRecording(kG729, 1, 20, 99));
            fs::create_directories(dir / "out");
            c.prepare(dir / "out");
            const auto before = FilesBelow(dir / "out");
            std::mutex lock;
            std::map<std::string, JobResult> results;
            StreamCallbacks callbacks;
            callbacks.finished = [&](std::size_t, const Candidate& candidate, const JobResult& r) {
                std::lock_guard guard(lock);
                results.emplace(candidate.fileName.string(), r);
            };
            std::atomic<bool> stop{false};
            {
#ifndef _WIN32
                std::optional<testing::SoftLimit> full;
                if (c.fullDisk) full.emplace(RLIMIT_FSIZE, 16 * 1024);
#endif
                ConvertFolder(dir / "src", dir / "out", settings, jobs, stop, callbacks);
            }
            ASSERT_EQ(results.size(), names.size() + 1);
            for (const auto& [name, result] : results) {
                if (name == c.failing) {
                    EXPECT_EQ(result.report.outcome, ConvertOutcome::Failed) << name;
                    EXPECT_NE(result.report.reason.find(c.reason), std::string::npos) << result.report.reason;
                    EXPECT_TRUE(result.report.outputs.empty());
                } else {
                    EXPECT_EQ(result.report.outcome, ConvertOutcome::Converted) << name << ": " << result.report.reason;
                }
            }
            // What stood there before, and every other output as converting it alone gives it.
            std::vector<std::string> expected = before;
            for (const std::string& name : FilesBelow(dir / "reference")) {
                if (name.substr(0, 3) + ".wav" != c.failing) expected.push_back(name);
            }
            if (c.failing != "long.wav") expected.push_back("long.wav");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(FilesBelow(dir / "out"), expected) << "nothing temporary, nothing of the failed file";
            for (const std::string& name : FilesBelow(dir / "reference")) {
                if (name.substr(0, 3) + ".wav" != c.failing) {
                    EXPECT_EQ(ReadFile(dir / "out" / name), ReadFile(dir / "reference" / name)) << name;
                }
            }
        }
    }
}

} // namespace
} // namespace corvane::batch
