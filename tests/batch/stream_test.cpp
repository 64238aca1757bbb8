// A run that converts while it walks gives what converting the whole walk's
// list at once gives: the same files on disk, the same result for each file,
// the same order of conversions with one job.
#include "batch/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <map>
#include <mutex>

#include "batch/walk.h"
#include "engine_runs.h"
#include "fixtures.h"
#include "process_limits.h"

namespace corvane::batch {
namespace {

namespace fs = std::filesystem;
using convert::ConvertOutcome;
using testing::BuildRecording;
using testing::Bytes;
using testing::ConvertAll;
using testing::FilesBelow;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Three channels: refused.
Bytes Damaged() {
    return testing::BuildRiff({{"fmt ", testing::FormatPayload(0x0083, 3, 30, 1)}, {"data", Bytes(300, 1)}});
}

// What a run did to each file, by source path, and the order conversions started in.
struct Outcome {
    std::map<std::string, LinkedResult> results;
    std::vector<std::string> starts;
    std::size_t finishedTwice = 0;
};

void Record(Outcome& outcome, std::mutex& lock, const Candidate& c, const LinkedResult& r) {
    std::lock_guard guard(lock);
    if (!outcome.results.emplace(c.sourcePath.string(), r).second) ++outcome.finishedTwice;
}

// The whole walk first, then ConvertAll.
Outcome WalkThenConvert(const fs::path& source, const fs::path& target, const convert::ConversionSettings& settings,
                        unsigned jobs) {
    std::atomic<bool> stop{false};
    const std::vector<Candidate> candidates = testing::Walk(source, target, settings.mirrorSubfolders);
    Outcome outcome;
    std::mutex lock;
    ConvertAll(candidates, settings, jobs, stop,
               {[&](std::size_t i) { outcome.starts.push_back(candidates[i].sourcePath.string()); },
                [&](std::size_t i, const LinkedResult& r) { Record(outcome, lock, candidates[i], r); }});
    return outcome;
}

// What a streamed run records: the starts, and each result with its link.
StreamCallbacks Recording(Outcome& outcome) {
    StreamCallbacks callbacks;
    callbacks.started = [&](std::size_t, const Candidate& c) { outcome.starts.push_back(c.sourcePath.string()); };
    return callbacks;
}
LinkedFinished Linked(Outcome& outcome, std::mutex& lock) {
    return [&](std::size_t, const Candidate& c, const LinkedResult& r) { Record(outcome, lock, c, r); };
}

void ExpectSameRun(const Outcome& streamed, const Outcome& whole, unsigned jobs) {
    EXPECT_EQ(streamed.finishedTwice, 0u);
    ASSERT_EQ(streamed.results.size(), whole.results.size());
    for (const auto& [path, expected] : whole.results) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(streamed.results.contains(path));
        const LinkedResult& got = streamed.results.at(path);
        EXPECT_EQ(got.report.outcome, expected.report.outcome);
        EXPECT_EQ(got.report.reason, expected.report.reason);
        EXPECT_EQ(got.started, expected.started);
        EXPECT_EQ(got.sameOutputAs, expected.sameOutputAs);
        EXPECT_EQ(got.replacedBy, expected.replacedBy);
    }
    if (jobs == 1) {
        EXPECT_EQ(streamed.starts, whole.starts);
    }
}

void ExpectSameFiles(const fs::path& got, const fs::path& expected) {
    ASSERT_EQ(FilesBelow(got), FilesBelow(expected));
    for (const auto& name : FilesBelow(expected)) EXPECT_EQ(ReadFile(got / name), ReadFile(expected / name)) << name;
}

// Same names in many folders (a flat run's collisions across folders, the
// last one damaged so that the one before it is kept), folders between the
// files of one folder, something that is no recording, an update run after
// a full one, and split channels, where a two-channel call.wav and a
// one-channel call-1.wav meet.
TEST(ConvertFolder, GivesTheResultsOfConvertingTheWholeWalkAtOnce) {
    TempFolder dir;
    const fs::path src = dir / "src";
    WriteFile(src / "a" / "call.wav", BuildRecording(0x0083, 1, 2, 1));
    WriteFile(src / "b.wav", BuildRecording(0xA100, 1, 2, 2));
    WriteFile(src / "c" / "call.wav", BuildRecording(0x0083, 2, 2, 3));
    WriteFile(src / "c" / "d" / "call.wav", Damaged());
    WriteFile(src / "c" / "e.wav", BuildRecording(0x0083, 1, 1, 4));
    WriteFile(src / "c" / "z.wav", Bytes{'x'});
    WriteFile(src / "f" / "b.wav", BuildRecording(0x0083, 1, 1, 5));
    WriteFile(src / "g.wav", BuildRecording(0x0083, 1, 1, 6));
    WriteFile(src / "h" / "e.wav", Damaged());
    WriteFile(src / "x" / "call-1.wav", BuildRecording(0x0083, 1, 1, 7));
    WriteFile(src / "x" / "y" / "call-2.wav", BuildRecording(0xA100, 1, 1, 8));

    for (const bool split : {false, true}) {
        for (const bool mirror : {false, true}) {
            for (const unsigned jobs : {1u, 3u}) {
                SCOPED_TRACE(std::string(split ? "split, " : "") + (mirror ? "mirrored" : "flat") + ", " +
                             std::to_string(jobs) + " jobs");
                const std::string tag = std::to_string(split) + std::to_string(mirror) + std::to_string(jobs);
                convert::ConversionSettings settings;
                settings.mirrorSubfolders = mirror;
                settings.splitChannels = split;
                for (const bool update : {false, true}) {
                    SCOPED_TRACE(update ? "update" : "full");
                    settings.update = update;
                    const Outcome whole = WalkThenConvert(src, dir / ("whole" + tag), settings, jobs);
                    Outcome streamed;
                    std::mutex lock;
                    std::atomic<bool> stop{false};
                    const StreamTotals totals =
                        ConvertFolder(src, dir / ("streamed" + tag), settings, jobs, stop, Recording(streamed), {},
                                      Linked(streamed, lock));
                    EXPECT_TRUE(totals.feed);
                    EXPECT_EQ(totals.found, whole.results.size());
                    EXPECT_EQ(totals.notStarted, 0u);
                    EXPECT_FALSE(totals.feedCut);
                    ExpectSameRun(streamed, whole, jobs);
                    ExpectSameFiles(dir / ("streamed" + tag), dir / ("whole" + tag));
                }
            }
        }
    }
    // The flat run kept c/call.wav (d/call.wav is damaged) and f/b.wav.
    const Outcome flat = WalkThenConvert(src, dir / "check", {}, 1);
    EXPECT_EQ(flat.results.at((src / "a" / "call.wav").string()).replacedBy, 3u);
    EXPECT_EQ(flat.results.at((src / "b.wav").string()).report.outcome, ConvertOutcome::Failed);
}

// A feed that names its folders' candidates before visiting them, as a
// mirrored walk does, with candidates of one listing sharing an output (as
// names that differ in case do on Windows) and another listing in between.
TEST(ConvertStream, ChainsOfOneFolderListingAreKnownWhenItIsListed) {
    TempFolder dir;
    const fs::path out = dir / "out";
    const auto candidate = [&](const std::string& name, const Bytes& bytes, const std::string& output) {
        WriteFile(dir / "src" / name, bytes);
        return Candidate{dir / "src" / name, output, out};
    };
    // Listing one: x1, x2 and x3 write out/x.wav, x3 fails; y goes alone.
    const std::vector<Candidate> first{candidate("x1", BuildRecording(0x0083, 1, 1, 1), "x.wav"),
                                       candidate("x2", BuildRecording(0x0083, 1, 1, 2), "x.wav"),
                                       candidate("y", BuildRecording(0x0083, 1, 1, 3), "y.wav"),
                                       candidate("x3", Damaged(), "x.wav")};
    // Listing two, walked between x1 and x2: its own x.wav goes elsewhere.
    std::vector<Candidate> second{candidate("sub-x", BuildRecording(0x0083, 1, 1, 4), "x.wav")};
    second[0].outputFolder = out / "sub";
    const std::vector<Candidate> order{first[0], second[0], first[1], first[2], first[3]};

    for (const unsigned jobs : {1u, 2u}) {
        SCOPED_TRACE(jobs);
        std::atomic<bool> stop{false};
        fs::remove_all(out);
        Outcome whole;
        std::mutex lock;
        const auto results = ConvertAll(order, {}, jobs, stop,
                                        {[&](std::size_t i) { whole.starts.push_back(order[i].sourcePath.string()); },
                                         [&](std::size_t i, const LinkedResult& r) { Record(whole, lock, order[i], r); }});
        const auto onDisk = ReadFile(out / "x.wav");
        fs::remove_all(out);

        Outcome streamed;
        const auto feed = [&](const FeedSink& sink) {
            sink.folderListed(first);
            sink.visit(first[0]);
            sink.folderListed(second);
            sink.visit(second[0]);
            for (std::size_t i = 1; i < first.size(); ++i) sink.visit(first[i]);
            return convert::Status{};
        };
        const StreamTotals totals =
            ConvertStream(feed, OutputScope::Folder, {}, jobs, stop, Recording(streamed), Linked(streamed, lock));
        EXPECT_EQ(totals.found, order.size());
        ExpectSameRun(streamed, whole, jobs);
        EXPECT_EQ(ReadFile(out / "x.wav"), onDisk);
        EXPECT_EQ(results[0].report.outcome, ConvertOutcome::Failed);
        EXPECT_EQ(results[0].replacedBy, 3u) << "x2 is kept";
        EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"sub/x.wav", "x.wav", "y.wav"}));
    }
}

// The source changes between the read that counts and the one that
// converts: the run takes what it counted (a file that appears in between
// is left for the next run, as after a walk), nothing is finished twice or
// lost silently, and a chain whose last member has gone is still decided.
TEST(ConvertStream, ASourceThatChangesBetweenTheReadsStaysSound) {
    struct Case {
        const char* name;
        std::vector<std::string> counted;   // what the first read gives
        std::vector<std::string> converted; // what the second read gives
        std::map<std::string, ConvertOutcome> expected; // the files taken
        std::vector<std::string> files;
    };
    const std::vector<Case> cases{
        {"the chain's last member is gone",
         {"a/call.wav", "b/call.wav", "c/call.wav"},
         {"a/call.wav", "b/call.wav"},
         {{"a/call.wav", ConvertOutcome::Failed}, {"b/call.wav", ConvertOutcome::Converted}},
         {"call.wav"}},
        // Taken, b/call.wav would replace a/call.wav's output, converted as
        // a chain of one.
        {"a file with a counted output appears",
         {"a/call.wav", "d/other.wav"},
         {"a/call.wav", "b/call.wav", "d/other.wav"},
         {{"a/call.wav", ConvertOutcome::Converted}, {"d/other.wav", ConvertOutcome::Converted}},
         {"call.wav", "other.wav"}},
        {"another file appears",
         {"a/call.wav"},
         {"a/call.wav", "d/other.wav"},
         {{"a/call.wav", ConvertOutcome::Converted}},
         {"call.wav"}},
    };
    for (const Case& c : cases) {
        for (const unsigned jobs : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(jobs) + " jobs");
            TempFolder dir;
            const auto candidates = [&](const std::vector<std::string>& paths) {
                std::vector<Candidate> list;
                for (const auto& path : paths) {
                    WriteFile(dir / "src" / path, BuildRecording(0x0083, 1, 1, static_cast<std::uint32_t>(path[0])));
                    list.push_back(Candidate{dir / "src" / path, fs::path(path).filename(), dir / "out"});
                }
                return list;
            };
            const auto counted = candidates(c.counted);
            const auto converted = candidates(c.converted);
            int reads = 0;
            const auto feed = [&](const FeedSink& sink) {
                EXPECT_EQ(sink.counting, reads++ == 0);
                for (const Candidate& candidate : sink.counting ? counted : converted) sink.visit(candidate);
                return convert::Status{};
            };
            Outcome outcome;
            std::mutex lock;
            std::atomic<bool> stop{false};
            const StreamTotals totals =
                ConvertStream(feed, OutputScope::Run, {}, jobs, stop, Recording(outcome), Linked(outcome, lock));
            EXPECT_EQ(reads, 2);
            EXPECT_EQ(totals.found, c.expected.size());
            EXPECT_EQ(outcome.finishedTwice, 0u);
            ASSERT_EQ(outcome.results.size(), c.expected.size());
            for (const auto& [path, expected] : c.expected) {
                EXPECT_EQ(outcome.results.at((dir / "src" / path).string()).report.outcome, expected) << path;
            }
            EXPECT_EQ(FilesBelow(dir / "out"), c.files);
        }
    }
}

// A stop while the walk goes on: the walk ends, the files under way are
// finished, nothing else starts; what was found and not started is counted.
TEST(ConvertFolder, AStopDuringTheWalkEndsItAndStartsNothingMore) {
    TempFolder dir;
    for (int folder = 0; folder < 4; ++folder) {
        for (int file = 0; file < 4; ++file) {
            const int number = folder * 4 + file;
            const fs::path name = std::string("f").append(std::to_string(number)).append(".wav");
            WriteFile(dir / "src" / std::to_string(folder) / name,
                      BuildRecording(0x0083, 1, 1, static_cast<std::uint32_t>(number)));
        }
    }
    for (const bool mirror : {false, true}) {
        for (const unsigned jobs : {1u, 2u}) {
            SCOPED_TRACE(std::string(mirror ? "mirrored" : "flat") + ", " + std::to_string(jobs) + " jobs");
            const fs::path out = dir / ("out" + std::to_string(mirror) + std::to_string(jobs));
            convert::ConversionSettings settings;
            settings.mirrorSubfolders = mirror;
            std::atomic<bool> stop{false};
            std::mutex lock;
            std::size_t converted = 0;
            std::size_t finished = 0;
            StreamCallbacks callbacks;
            callbacks.started = [&](std::size_t, const Candidate&) { stop = true; };
            callbacks.finished = [&](std::size_t, const Candidate&, const JobResult& r) {
                std::lock_guard guard(lock);
                ++finished;
                if (r.report.outcome == ConvertOutcome::Converted) ++converted;
            };
            const StreamTotals totals = ConvertFolder(dir / "src", out, settings, jobs, stop, callbacks);
            EXPECT_TRUE(totals.feed);
            EXPECT_LE(finished, jobs) << "only the files under way are finished";
            if (jobs == 1) {
                EXPECT_TRUE(totals.feedCut) << "the walk was still going";
            }
            EXPECT_EQ(FilesBelow(out).size(), converted);
            if (mirror) {
                EXPECT_EQ(totals.found, finished + totals.notStarted);
            } else {
                // The flat run counted every file first: the rest are not started.
                EXPECT_EQ(finished + totals.notStarted, 16u);
            }
        }
    }
}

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
            recording = BuildRecording(0x0083, 1, blocks, seed);
        } else if (i / 2 % 4 == 1) {
            recording = BuildRecording(0x0083, 1, blocks + 1, seed);
            recording.erase(recording.end() - 57, recording.end());
        } else if (i / 2 % 4 == 2) {
            recording = BuildRecording(0xA100, 1, blocks, seed);
        } else {
            recording = BuildRecording(0x0083, 1, 0, seed);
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
         "cannot put the output in place: "},
        {"a folder at the second name of a split recording", true, "f05.wav",
         [](const fs::path& out) { WriteFile(out / "f05-2.wav" / "x", {}); }, "cannot put the output in place: "},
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
            WriteFile(dir / "src" / "long.wav", BuildRecording(0x0083, 1, 20, 99));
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
                    EXPECT_EQ(result.report.reason.rfind(c.reason, 0), 0u) << result.report.reason;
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
