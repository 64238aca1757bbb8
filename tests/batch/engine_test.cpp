// The engine's guarantees over a list of candidates: outputs that meet,
// chains, split channels, updates, stops and the sweep of output folders.
#include "batch/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

#include "convert/output/wave_writer.h"
#include "convert/recording_guard.h"
#include "engine_runs.h"
#include "fixtures.h"
#include "platform/path.h"

namespace corvane::batch {
namespace {

namespace fs = std::filesystem;
using namespace testing::fixtures;
using testing::ConvertAll;
using testing::ConvertWalk;
using testing::Walk;
using testing::WalkRun;
using convert::ConvertOutcome;

// In a mirrored run only recordings of one folder can meet at an output
// (here a split recording's first channel and a recording of that name):
// the reason must not send the user to --mirror.
TEST(ConvertAll, MirroredRunsNameTheRemedyThatKeepsBoth) {
    TempFolder dir;
    WriteFile(dir / "src" / "d" / "call-1.wav", BuildRecording(kG729, 1, 2, 1));
    WriteFile(dir / "src" / "d" / "call.wav", BuildRecording(kG729, 2, 2, 2));
    convert::ConversionSettings settings;
    settings.mirrorSubfolders = true;
    settings.splitChannels = true;
    const WalkRun run = ConvertWalk(dir / "src", dir / "out", settings);
    ASSERT_EQ(run.results.size(), 2u);
    EXPECT_EQ(run.results[0].report.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(run.results[0].report.reason,
              "same output as " + platform::PathToUtf8(dir / "src" / "d" / "call.wav") +
                  ": only the last is kept (rename one of them to keep both)");
    EXPECT_EQ(run.results[0].report.failureReason, convert::FailureReason::SameOutput);
    EXPECT_EQ(run.results[1].report.outcome, ConvertOutcome::Converted) << run.results[1].report.reason;
    EXPECT_EQ(FilesBelow(dir / "out"), (std::vector<std::string>{"d/call-1.wav", "d/call-2.wav"}));
}

// Names that differ only in case are one file on Windows: in flat output
// the later recording wins and the earlier one fails, as for equal names.
// Elsewhere they are two outputs.
TEST(ConvertAll, OutputsThatDifferOnlyInCaseAreOneOnWindows) {
    TempFolder dir;
    WriteFile(dir / "src" / "a" / "Call.wav", BuildRecording(kG729, 1, 2, 1));
    WriteFile(dir / "src" / "b" / "CALL.wav", BuildRecording(kG7231, 1, 2, 2));
    for (const unsigned jobs : {1u, 2u}) {
        SCOPED_TRACE(jobs);
        const fs::path out = dir / ("out" + std::to_string(jobs));
        const WalkRun run = ConvertWalk(dir / "src", out, {}, jobs);
        ASSERT_EQ(run.results.size(), 2u);
        EXPECT_EQ(run.results[1].report.outcome, ConvertOutcome::Converted) << run.results[1].report.reason;
#ifdef _WIN32
        EXPECT_EQ(run.results[0].report.outcome, ConvertOutcome::Failed);
        EXPECT_EQ(run.results[0].replacedBy, 2u);
        EXPECT_EQ(run.results[0].report.reason, "same output as " + platform::PathToUtf8(run.candidates[1].sourcePath) +
                                                   ": only the last is kept (use --mirror to keep both)");
        EXPECT_EQ(FilesBelow(out), std::vector<std::string>{"CALL.wav"});
#else
        EXPECT_EQ(run.results[0].report.outcome, ConvertOutcome::Converted) << run.results[0].report.reason;
        EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"CALL.wav", "Call.wav"}));
#endif
    }
}

// Parallel conversion writes exactly what a sequential run writes.
TEST(ConvertAll, AnyNumberOfJobsGivesTheSequentialOutputs) {
    testing::RecordingTree tree;
    for (int i = 0; i < 12; ++i) {
        WriteFile(tree.dir / "src" / std::string("d").append(std::to_string(i % 3)) /
                      std::string("r").append(std::to_string(i)).append(".wav"),
                  BuildRecording(i % 2 ? 0x0083 : 0xA100, static_cast<std::uint16_t>(1 + i % 2), 3, 100 + i));
    }
    const auto candidates = Walk(tree.dir / "src", tree.dir / "seq");
    ASSERT_EQ(candidates.size(), 16u);

    convert::ConversionSettings settings;
    settings.encoding = convert::OutputEncoding::ALaw;
    std::atomic<bool> stop{false};
    ConvertAll(candidates, settings, 1, stop);
    for (const unsigned jobs : {2u, 5u}) {
        auto parallel = candidates;
        const auto out = tree.dir / std::string("jobs").append(std::to_string(jobs));
        for (auto& c : parallel) c.outputFolder = out;
        const auto results = ConvertAll(parallel, settings, jobs, stop);
        ASSERT_EQ(FilesBelow(out), FilesBelow(tree.dir / "seq"));
        for (const auto& name : FilesBelow(out)) EXPECT_EQ(ReadFile(out / name), ReadFile(tree.dir / "seq" / name)) << name;

        // The two top.wav recordings collide in flat output: the earlier one
        // in walk order fails, naming the later one.
        std::size_t collisions = 0;
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (results[i].sameOutputAs == 0) continue;
            ++collisions;
            const std::size_t earlier = results[i].sameOutputAs - 1;
            EXPECT_EQ(parallel[earlier].fileName, parallel[i].fileName);
            EXPECT_LT(earlier, i);
            EXPECT_EQ(results[earlier].report.outcome, ConvertOutcome::Failed);
            EXPECT_EQ(results[earlier].replacedBy, i + 1);
        }
        EXPECT_EQ(collisions, 1u);
    }
}

// col/a/call.wav, col/b/call.wav and col/c/call.wav share one flat output.
// The last one in walk order that converts is kept; each one before it fails
// without being converted, naming the kept one; a damaged one, wherever it
// stands, is tried and fails for its own reason (it never had an output).
TEST(ConvertAll, SameOutputKeepsTheLastThatConvertsAndFailsTheOthers) {
    struct Case {
        std::string damaged; // folders holding a damaged call.wav
        char kept;           // the folder whose recording is on disk, or 0
    };
    const Case cases[] = {{"", 'c'}, {"a", 'c'}, {"b", 'c'}, {"c", 'b'}, {"bc", 'a'}, {"abc", 0}, {"ac", 'b'}};
    for (const Case& c : cases) {
        for (const unsigned jobs : {1u, 3u}) {
            SCOPED_TRACE("damaged '" + c.damaged + "', " + std::to_string(jobs) + " jobs");
            TempFolder dir;
            std::map<char, Bytes> recordings;
            for (const char folder : std::string("abc")) {
                recordings[folder] = BuildRecording(kG729, 1, 2, static_cast<std::uint32_t>(folder));
                if (c.damaged.find(folder) != std::string::npos) {
                    // Three channels: refused.
                    recordings[folder] = testing::BuildRiff(
                        {{"fmt ", testing::FormatPayload(testing::kG729, 3, 30, 1)}, {"data", Bytes(300, 1)}});
                }
                WriteFile(dir / "col" / std::string(1, folder) / "call.wav", recordings[folder]);
            }
            // Another output in between, to see that the chain does not hold it up.
            WriteFile(dir / "col" / "b" / "other.wav", BuildRecording(kG729, 1, 1, 9));
            const auto candidates = Walk(dir / "col", dir / "out");
            ASSERT_EQ(testing::Relative(candidates, dir / "col"),
                      (std::vector<std::string>{"a/call.wav", "b/call.wav", "b/other.wav", "c/call.wav"}));
            const std::map<char, std::size_t> index{{'a', 0}, {'b', 1}, {'c', 3}};

            std::atomic<bool> stop{false};
            std::vector<std::size_t> started;
            std::map<std::size_t, JobResult> finished;
            const auto results =
                ConvertAll(candidates, {}, jobs, stop,
                           {[&](std::size_t i) { started.push_back(i); },
                            [&](std::size_t i, const JobResult& r) { EXPECT_TRUE(finished.emplace(i, r).second); }});

            ASSERT_EQ(finished.size(), candidates.size()) << "every candidate is finished once";
            for (std::size_t i = 0; i < results.size(); ++i) {
                EXPECT_EQ(finished[i].report.outcome, results[i].report.outcome) << i;
                EXPECT_EQ(finished[i].report.reason, results[i].report.reason) << i;
            }
            EXPECT_EQ(results[2].report.outcome, ConvertOutcome::Converted);
            if (c.kept != 0) {
                const std::string expectedReason =
                    "same output as " + (dir / "col" / std::string(1, c.kept) / "call.wav").string() +
                    ": only the last is kept (use --mirror to keep both)";
                ASSERT_TRUE(fs::exists(dir / "out" / "call.wav"));
                // The kept output is the conversion of that recording alone.
                WriteFile(dir / "alone" / "call.wav", recordings[c.kept]);
                ASSERT_TRUE(
                    convert::ConvertRecording(dir / "alone" / "call.wav", "call.wav", dir / "alone-out", {}).Converted());
                EXPECT_EQ(ReadFile(dir / "out" / "call.wav"), ReadFile(dir / "alone-out" / "call.wav"));
                EXPECT_EQ(results[index.at(c.kept)].report.outcome, ConvertOutcome::Converted);
                for (const char folder : std::string("abc")) {
                    if (folder >= c.kept || c.damaged.find(folder) != std::string::npos) continue;
                    const JobResult& lost = results[index.at(folder)];
                    EXPECT_EQ(lost.report.outcome, ConvertOutcome::Failed) << folder;
                    EXPECT_EQ(lost.report.reason, expectedReason) << folder;
                    EXPECT_EQ(lost.replacedBy, index.at(c.kept) + 1) << folder;
                    // Never converted: nothing written twice.
                    EXPECT_EQ(std::count(started.begin(), started.end(), index.at(folder)), 0) << folder;
                }
            } else {
                EXPECT_FALSE(fs::exists(dir / "out" / "call.wav"));
            }
            // The damaged ones failed on their own.
            for (const char folder : c.damaged) {
                const JobResult& own = results[index.at(folder)];
                EXPECT_EQ(own.report.outcome, ConvertOutcome::Failed) << folder;
                EXPECT_EQ(own.report.reason, "unsupported channel count 3") << folder;
                EXPECT_EQ(own.replacedBy, 0u) << folder;
            }
            if (jobs == 1) {
                // One at a time: the chain is tried from its last member, at
                // that member's place in walk order.
                std::vector<std::size_t> expectedStarts{2};
                for (char folder = 'c'; folder >= 'a'; --folder) {
                    if (folder >= c.kept || c.damaged.find(folder) != std::string::npos) {
                        expectedStarts.push_back(index.at(folder));
                    }
                }
                EXPECT_EQ(started, expectedStarts);
            }
            const std::vector<std::string> files = c.kept ? std::vector<std::string>{"call.wav", "other.wav"}
                                                          : std::vector<std::string>{"other.wav"};
            EXPECT_EQ(FilesBelow(dir / "out"), files);
        }
    }
}

// With split channels, names meet across recordings: a two-channel call.wav
// writes call-1.wav and call-2.wav, which a one-channel call-1.wav wants
// too. Whatever the order, the files on disk are those of converting the
// list one by one, for any number of jobs; a recording whose every output a
// later one replaces fails naming it, and nothing else fails.
TEST(ConvertAll, SplitOutputsMeetAsConvertingOneByOneWould) {
    struct Recording {
        std::string path; // below col, in walk order
        std::uint16_t channels;
        std::size_t replacedBy = 0; // index + 1 of the later recording it loses every output to
        std::string lostOutput{};   // the one output a later recording keeps, named on success
        std::size_t lostTo = 0;     // index + 1 of that recording
    };
    struct Case {
        std::string what;
        std::vector<Recording> recordings;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases{
        {"two channels, then one named as its first channel", {{"a/call.wav", 2, 0, "call-1.wav", 2}, {"b/call-1.wav", 1}},
         {"call-1.wav", "call-2.wav"}},
        {"one channel, then two channels whose first takes its name", {{"a/call-1.wav", 1, 2}, {"b/call.wav", 2}},
         {"call-1.wav", "call-2.wav"}},
        {"one and two channels under one name", {{"a/call.wav", 2}, {"b/call.wav", 1}},
         {"call-1.wav", "call-2.wav", "call.wav"}},
        {"two channels twice under one name", {{"a/call.WAV", 2, 2}, {"b/call.WAV", 2}},
         {"call-1.WAV", "call-2.WAV"}},
        {"both channel names taken by later ones",
         {{"a/call.wav", 2, 3}, {"b/call-2.wav", 1}, {"c/call-1.wav", 1}, {"c/other.wav", 2}},
         {"call-1.wav", "call-2.wav", "other-1.wav", "other-2.wav"}},
    };
    // The same with channel names: "agent" and "customer" stand where "1"
    // and "2" stood, in the outputs' names and in the recordings' names
    // that meet them.
    const auto named = [](std::string name) {
        for (const auto& [number, channel] : {std::pair{"-1.", "-agent."}, std::pair{"-2.", "-customer."}}) {
            if (const auto at = name.find(number); at != std::string::npos) name.replace(at, 3, channel);
        }
        return name;
    };
    for (const bool withNames : {false, true}) {
    convert::ConversionSettings settings;
    settings.splitChannels = true;
    if (withNames) settings.channelNames = {"agent", "customer"};
    for (Case c : cases) {
        if (withNames) {
            for (Recording& r : c.recordings) {
                r.path = named(r.path);
                r.lostOutput = named(r.lostOutput);
            }
            for (std::string& file : c.files) file = named(file);
        }
        SCOPED_TRACE(c.what + (withNames ? ", named channels" : ""));
        TempFolder dir;
        for (std::size_t i = 0; i < c.recordings.size(); ++i) {
            const Recording& r = c.recordings[i];
            WriteFile(dir / "col" / r.path,
                      BuildRecording(i % 2 ? 0x0083 : 0xA100, r.channels, 2, static_cast<std::uint32_t>(70 + i)));
        }
        const auto candidates = Walk(dir / "col", dir / "seq");
        ASSERT_EQ(candidates.size(), c.recordings.size());
        for (const Candidate& candidate : candidates) {
            convert::ConvertRecording(candidate.sourcePath, candidate.fileName, dir / "seq", settings);
        }
        ASSERT_EQ(FilesBelow(dir / "seq"), c.files);

        for (const unsigned jobs : {1u, 3u}) {
            SCOPED_TRACE(jobs);
            const fs::path out = dir / ("jobs" + std::to_string(jobs));
            auto run = candidates;
            for (Candidate& candidate : run) candidate.outputFolder = out;
            std::atomic<bool> stop{false};
            const auto results = ConvertAll(run, settings, jobs, stop);
            ASSERT_EQ(FilesBelow(out), c.files);
            for (const auto& name : c.files) EXPECT_EQ(ReadFile(out / name), ReadFile(dir / "seq" / name)) << name;
            for (std::size_t i = 0; i < results.size(); ++i) {
                const std::size_t lostTo = c.recordings[i].replacedBy;
                EXPECT_EQ(results[i].replacedBy, lostTo) << i;
                if (lostTo == 0) {
                    EXPECT_EQ(results[i].report.outcome, ConvertOutcome::Converted) << i << ": " << results[i].report.reason;
                    EXPECT_FALSE(results[i].report.outputs.empty()) << i;
                    const Recording& r = c.recordings[i];
                    const std::string note = r.lostTo == 0 ? std::string()
                                                           : (out / r.lostOutput).string() + " is kept from " +
                                                                 run[r.lostTo - 1].sourcePath.string() +
                                                                 ", which has the same output name";
                    EXPECT_EQ(results[i].report.reason, note) << i;
                } else {
                    EXPECT_EQ(results[i].report.outcome, ConvertOutcome::Failed) << i;
                    EXPECT_EQ(results[i].report.reason, "same output as " + run[lostTo - 1].sourcePath.string() +
                                                            ": only the last is kept (use --mirror to keep both)")
                        << i;
                }
            }

            // An update run over what the full run left changes nothing.
            settings.update = true;
            ConvertAll(run, settings, jobs, stop);
            settings.update = false;
            ASSERT_EQ(FilesBelow(out), c.files);
            for (const auto& name : c.files) EXPECT_EQ(ReadFile(out / name), ReadFile(dir / "seq" / name)) << name;
        }
    }
    }
}

// A split recording is up to date only when both its outputs are.
// So is one with named channels; outputs under the numbers do not count
// for it, nor those under the names for a run without them.
TEST(ConvertAll, SplitRecordingIsUpToDateOnlyWithBothOutputs) {
    struct Case {
        std::array<std::string, 2> names;
        const char* first;
        const char* second;
    };
    for (const Case& c : {Case{{}, "call-1.wav", "call-2.wav"}, Case{{"agent", "customer"}, "call-agent.wav",
                                                                     "call-customer.wav"}}) {
        SCOPED_TRACE(c.first);
        TempFolder dir;
        WriteFile(dir / "src" / "call.wav", BuildRecording(kG729, 2, 2, 80));
        convert::ConversionSettings settings;
        settings.splitChannels = true;
        settings.channelNames = c.names;
        const fs::path out = dir / "out";
        ASSERT_EQ(ConvertWalk(dir / "src", out, settings).results[0].report.outcome, ConvertOutcome::Converted);
        EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{c.first, c.second}));
        const Bytes second = ReadFile(out / c.second);

        settings.update = true;
        const WalkRun current = ConvertWalk(dir / "src", out, settings);
        EXPECT_EQ(current.results[0].report.outcome, ConvertOutcome::UpToDate);
        EXPECT_EQ(current.results[0].report.outputs, (std::vector<fs::path>{out / c.first, out / c.second}));

        // Under the other names the recording has no outputs yet.
        convert::ConversionSettings other = settings;
        other.channelNames = c.names[0].empty() ? std::array<std::string, 2>{"agent", "customer"}
                                                : std::array<std::string, 2>{};
        EXPECT_EQ(ConvertWalk(dir / "src", out, other).results[0].report.outcome, ConvertOutcome::Converted);
        EXPECT_EQ(FilesBelow(out).size(), 4u);

        fs::remove(out / c.second);
        const WalkRun redone = ConvertWalk(dir / "src", out, settings);
        EXPECT_EQ(redone.results[0].report.outcome, ConvertOutcome::Converted);
        EXPECT_EQ(ReadFile(out / c.second), second);
    }
}

// One recording reached under two paths loses nothing in flat output.
// Linux only: std::filesystem makes no symbolic links on Windows.
#ifndef _WIN32
TEST(ConvertAll, SameRecordingUnderTwoPathsIsNoLoss) {
    TempFolder dir;
    WriteFile(dir / "col" / "a" / "call.wav", BuildRecording(kG729, 1, 1, 1));
    fs::create_directory_symlink(dir / "col" / "a", dir / "col" / "b");
    WriteFile(dir / "col" / "c" / "call.wav", BuildRecording(kG729, 1, 1, 2));
    auto candidates = Walk(dir / "col", dir / "out");
    ASSERT_EQ(testing::Relative(candidates, dir / "col"),
              (std::vector<std::string>{"a/call.wav", "b/call.wav", "c/call.wav"}));
    std::atomic<bool> stop{false};
    auto results = ConvertAll(candidates, {}, 1, stop);
    // c/call.wav is another recording: both ways to a/call.wav lose to it.
    EXPECT_EQ(results[0].report.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(results[1].report.outcome, ConvertOutcome::Failed);

    candidates.pop_back();
    results = ConvertAll(candidates, {}, 1, stop);
    EXPECT_EQ(results[1].report.outcome, ConvertOutcome::Converted);
    EXPECT_EQ(results[0].report.outcome, ConvertOutcome::Converted);
    EXPECT_EQ(results[0].report.reason, "the same recording as " + (dir / "col" / "b" / "call.wav").string());
    EXPECT_EQ(results[0].replacedBy, 0u);
}
#endif

// A stop while a chain is undecided leaves its earlier members unstarted.
TEST(ConvertAll, StopBeforeTheChainIsDecidedStartsNoEarlierMember) {
    TempFolder dir;
    WriteFile(dir / "col" / "a" / "call.wav", BuildRecording(kG729, 1, 1, 1));
    WriteFile(dir / "col" / "b" / "call.wav", Bytes{'x'}); // not a recording: fails
    const auto candidates = Walk(dir / "col", dir / "out");
    std::atomic<bool> stop{false};
    const auto results = ConvertAll(candidates, {}, 1, stop, {{}, [&](std::size_t, const JobResult&) { stop = true; }});
    EXPECT_TRUE(results[1].started);
    EXPECT_EQ(results[1].report.outcome, ConvertOutcome::Failed);
    EXPECT_FALSE(results[0].started);
    EXPECT_FALSE(fs::exists(dir / "out" / "call.wav"));
}

// What a killed run left in an output folder goes with the next run into it;
// a file that a live writer holds stays, and so does anything else.
TEST(ConvertAll, NextRunRemovesTheTemporaryFilesOfAKilledRun) {
    TempFolder dir;
    WriteFile(dir / "src" / "a" / "call.wav", BuildRecording(kG729, 1, 1, 1));
    WriteFile(dir / "out" / "a" / ".call.wav.0badf00d.part", Bytes(44, 0));
    WriteFile(dir / "out" / "a" / ".notes.part", Bytes(4, 0));
    convert::WaveFileWriter live; // another run, writing into the same folder
    ASSERT_TRUE(live.Open(dir / "out" / "a", dir / "out" / "a" / "other.wav", convert::GuardRecordings()));
    const auto livePart = live.TemporaryPath().filename().string();

    std::atomic<bool> stop{false};
    const auto results = ConvertAll(Walk(dir / "src", dir / "out", true), {}, 2, stop);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].report.outcome, ConvertOutcome::Converted) << results[0].report.reason;
    std::vector<std::string> expected{"a/" + livePart, "a/.notes.part", "a/call.wav"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesBelow(dir / "out"), expected);
}

// Every output folder a run visits is swept of what killed runs left there,
// whether or not the run writes there: an update that finds a long
// recording up to date (converted alone) or short ones (side by side), a
// folder whose files are all passed over. Where nothing is written no
// folder is made, by the run or by its sweep.
TEST(ConvertAll, OutputFoldersWhereNothingIsWrittenAreSweptButNeverMade) {
    const Bytes pcm = testing::BuildRiff({{"fmt ", testing::FormatPayload(1, 1, 2, 16)}, {"data", Bytes(100)}});
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(jobs) + " jobs");
        TempFolder dir;
        WriteFile(dir / "src" / "long" / "call.wav", BuildRecording(kG729, 1, 700, 1));
        for (const char* name : {"c0.wav", "c1.wav", "c2.wav", "c3.wav"}) {
            WriteFile(dir / "src" / "short" / name, BuildRecording(kG729, 1, 1, static_cast<std::uint32_t>(name[1])));
        }
        WriteFile(dir / "src" / "pcm" / "other.wav", pcm);
        WriteFile(dir / "src" / "pcm" / "new" / "other.wav", pcm);
        convert::ConversionSettings settings;
        settings.mirrorSubfolders = true;
        const fs::path out = dir / "out";
        const std::vector<std::string> outputs{"long/call.wav", "short/c0.wav", "short/c1.wav", "short/c2.wav",
                                               "short/c3.wav"};
        ConvertWalk(dir / "src", out, settings, jobs);
        EXPECT_EQ(FilesBelow(out), outputs);
        EXPECT_FALSE(fs::exists(out / "pcm")) << "only passed over: no folder";

        for (const char* stale : {"long/.call.wav.0badf00d.part", "short/.c2.wav.12345678.part",
                                  "pcm/.other.wav.abcdef01.part"}) {
            WriteFile(out / stale, Bytes(5000, 0));
        }
        settings.update = true;
        const WalkRun update = ConvertWalk(dir / "src", out, settings, jobs);
        for (std::size_t i = 0; i < update.candidates.size(); ++i) {
            const bool recording = update.candidates[i].fileName != "other.wav";
            EXPECT_EQ(update.results[i].report.outcome,
                      recording ? ConvertOutcome::UpToDate : ConvertOutcome::NotARecording)
                << update.candidates[i].sourcePath << ": " << update.results[i].report.reason;
        }
        EXPECT_EQ(FilesBelow(out), outputs) << "every stale file swept";
        EXPECT_FALSE(fs::exists(out / "pcm" / "new"));
    }
}

} // namespace
} // namespace corvane::batch
