// A run that converts while it walks gives what converting the whole walk's
// list at once gives: the same files on disk, the same result for each file,
// the same order of conversions with one job.
#include "batch/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "batch/walk.h"
#include "engine_runs.h"
#include "fixtures.h"
#include "stream_outcome.h"
#include "platform/folder_traits.h"

namespace corvane::batch {
namespace {

namespace fs = std::filesystem;
using convert::ConvertOutcome;
using namespace testing::fixtures;
using testing::ConvertAll;

// Three channels: refused.
Bytes Damaged() {
    return testing::BuildRiff({{"fmt ", testing::FormatPayload(testing::kG729, 3, 30, 1)}, {"data", Bytes(300, 1)}});
}

// Same names in many folders (a flat run's collisions across folders, the
// last one damaged so that the one before it is kept), folders between the
// files of one folder, something that is no recording, an update run after
// a full one, and split channels, where a two-channel call.wav and a
// one-channel call-1.wav meet.
TEST(ConvertFolder, GivesTheResultsOfConvertingTheWholeWalkAtOnce) {
    TempFolder dir;
    const fs::path src = dir / "src";
    WriteFile(src / "a" / "call.wav", BuildRecording(kG729, 1, 2, 1));
    WriteFile(src / "b.wav", BuildRecording(kG7231, 1, 2, 2));
    WriteFile(src / "c" / "call.wav", BuildRecording(kG729, 2, 2, 3));
    WriteFile(src / "c" / "d" / "call.wav", Damaged());
    WriteFile(src / "c" / "e.wav", BuildRecording(kG729, 1, 1, 4));
    WriteFile(src / "c" / "z.wav", Bytes{'x'});
    WriteFile(src / "f" / "b.wav", BuildRecording(kG729, 1, 1, 5));
    WriteFile(src / "g.wav", BuildRecording(kG729, 1, 1, 6));
    WriteFile(src / "h" / "e.wav", Damaged());
    WriteFile(src / "x" / "call-1.wav", BuildRecording(kG729, 1, 1, 7));
    WriteFile(src / "x" / "y" / "call-2.wav", BuildRecording(kG7231, 1, 1, 8));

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
    const std::vector<Candidate> first{candidate("x1", BuildRecording(kG729, 1, 1, 1), "x.wav"),
                                       candidate("x2", BuildRecording(kG729, 1, 1, 2), "x.wav"),
                                       candidate("y", BuildRecording(kG729, 1, 1, 3), "y.wav"),
                                       candidate("x3", Damaged(), "x.wav")};
    // Listing two, walked between x1 and x2: its own x.wav goes elsewhere.
    std::vector<Candidate> second{candidate("sub-x", BuildRecording(kG729, 1, 1, 4), "x.wav")};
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
                    WriteFile(dir / "src" / path, BuildRecording(kG729, 1, 1, static_cast<std::uint32_t>(path[0])));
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
                      BuildRecording(kG729, 1, 1, static_cast<std::uint32_t>(number)));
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
            // A mirrored run into folders whose names ignore case (Windows)
            // counts its files first, as a flat one does.
            platform::FolderTraitsCache traits;
            if (mirror && !traits.IgnoresCase(dir.path())) {
                EXPECT_EQ(totals.found, finished + totals.notStarted);
            } else {
                // The run counted every file first: the rest are not started.
                EXPECT_EQ(finished + totals.notStarted, 16u);
            }
        }
    }
}

} // namespace
} // namespace corvane::batch
