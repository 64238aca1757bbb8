#include "batch/walk.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "batch/engine.h"
#include "convert/wave_writer.h"
#include "fixtures.h"
#include "platform/path.h"

namespace corvane::batch {
namespace {

namespace fs = std::filesystem;
using convert::ConvertOutcome;
using testing::BuildRecording;
using testing::Bytes;
using testing::FilesBelow;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

TEST(IsCandidate, LooksAtTheExtensionOfTheFileItself) {
    const std::map<std::string, bool> cases{
        {"a.WAV", true},   {"b.Wav", true},    {"c.wave", true},  {".wav", true},     {"x.tar.wav", true},
        {"d.wav.bak", false}, {"e.mp3", false}, {"readme", false}, {"wav", false},     {"rec.wav.", false},
    };
    for (const auto& [name, candidate] : cases) EXPECT_EQ(IsCandidate(name), candidate) << name;
}

// Every candidate below `source`, in walk order.
std::vector<Candidate> Walk(const fs::path& source, const fs::path& target, bool mirror = false,
                            std::vector<std::string>* unlisted = nullptr) {
    std::atomic<bool> stop{false};
    std::vector<Candidate> candidates;
    const auto listed = VisitCandidates(
        source, target, mirror, stop, [&](const Candidate& c) { candidates.push_back(c); },
        [&](const fs::path& folder, const std::string& reason) {
            if (unlisted) unlisted->push_back(folder.string() + ": " + reason);
        });
    EXPECT_TRUE(listed) << source;
    return candidates;
}

// Paths relative to `root`, in the order given.
std::vector<std::string> Relative(const std::vector<Candidate>& candidates, const fs::path& root) {
    std::vector<std::string> paths;
    for (const Candidate& c : candidates) paths.push_back(c.sourcePath.lexically_relative(root).generic_string());
    return paths;
}

// A whole run as the dialog makes it: the walk, then one file at a time.
struct RunResult {
    std::vector<Candidate> candidates;
    std::vector<JobResult> results;
};

RunResult ConvertFolder(const fs::path& source, const fs::path& target, const convert::ConversionSettings& settings,
                  unsigned jobs = 1) {
    RunResult run;
    run.candidates = Walk(source, target, settings.mirrorSubfolders);
    std::atomic<bool> stop{false};
    run.results = ConvertAll(run.candidates, settings, jobs, stop);
    return run;
}

// A small tree: recordings at the top, in sub-folders, in a dot folder, and
// files that are not candidates.
struct Tree {
    TempFolder dir;
    Tree() {
        WriteFile(dir / "src" / "top.wav", BuildRecording(0x0083, 1, 2, 1));
        WriteFile(dir / "src" / "a" / "one.wav", BuildRecording(0x0083, 2, 2, 2));
        WriteFile(dir / "src" / "a" / "b" / "two.WAV", BuildRecording(0xA100, 1, 2, 3));
        WriteFile(dir / "src" / "c" / "top.wav", BuildRecording(0xA100, 2, 2, 4));
        WriteFile(dir / "src" / "c" / "notes.txt", {'x'});
        WriteFile(dir / "src" / ".hidden" / "secret.wav", BuildRecording(0x0083, 1, 1, 5));
        std::filesystem::create_directories(dir / "src" / "empty");
    }
};

TEST(Walk, MirrorsSubFoldersOrFlattens) {
    Tree tree;
    convert::ConversionSettings settings;
    settings.mirrorSubfolders = true;
    const RunResult mirrored = ConvertFolder(tree.dir / "src", tree.dir / "mirror", settings);
    EXPECT_EQ(Relative(mirrored.candidates, tree.dir / "src"),
              (std::vector<std::string>{"a/b/two.WAV", "a/one.wav", "c/top.wav", "top.wav"}));
    EXPECT_EQ(FilesBelow(tree.dir / "mirror"),
              (std::vector<std::string>{"a/b/two.WAV", "a/one.wav", "c/top.wav", "top.wav"}));
    for (const JobResult& r : mirrored.results) EXPECT_EQ(r.report.outcome, ConvertOutcome::Converted);

    settings.mirrorSubfolders = false;
    ConvertFolder(tree.dir / "src", tree.dir / "flat", settings);
    EXPECT_EQ(FilesBelow(tree.dir / "flat"), (std::vector<std::string>{"one.wav", "top.wav", "two.WAV"}));
    EXPECT_EQ(ReadFile(tree.dir / "flat" / "top.wav"), ReadFile(tree.dir / "mirror" / "top.wav"))
        << "the later one in walk order is kept";
}

// In a mirrored run only recordings of one folder can meet at an output
// (here a split recording's first channel and a recording of that name):
// the reason must not send the user to --mirror.
TEST(Walk, MirroredRunsNameTheRemedyThatKeepsBoth) {
    TempFolder dir;
    WriteFile(dir / "src" / "d" / "call-1.wav", BuildRecording(0x0083, 1, 2, 1));
    WriteFile(dir / "src" / "d" / "call.wav", BuildRecording(0x0083, 2, 2, 2));
    convert::ConversionSettings settings;
    settings.mirrorSubfolders = true;
    settings.splitChannels = true;
    const RunResult run = ConvertFolder(dir / "src", dir / "out", settings);
    ASSERT_EQ(run.results.size(), 2u);
    EXPECT_EQ(run.results[0].report.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(run.results[0].report.reason,
              "same output as " + platform::PathToUtf8(dir / "src" / "d" / "call.wav") +
                  ": only the last is kept (rename one of them to keep both)");
    EXPECT_EQ(run.results[0].report.failureReason, convert::FailureReason::SameOutput);
    EXPECT_EQ(run.results[1].report.outcome, ConvertOutcome::Converted) << run.results[1].report.reason;
    EXPECT_EQ(FilesBelow(dir / "out"), (std::vector<std::string>{"d/call-1.wav", "d/call-2.wav"}));
}

TEST(Walk, StopIsSeenAfterTheCurrentEntry) {
    Tree tree;
    std::atomic<bool> stop{false};
    int visited = 0;
    EXPECT_TRUE(VisitCandidates(tree.dir / "src", tree.dir / "out", false, stop, [&](const Candidate&) {
        ++visited;
        stop = true;
    }));
    EXPECT_EQ(visited, 1);

    // During the conversions: the file under way is finished, no other starts.
    stop = false;
    const auto candidates = Walk(tree.dir / "src", tree.dir / "out", true);
    const auto results = ConvertAll(candidates, {}, 1, stop, {[&](std::size_t) { stop = true; }, {}});
    EXPECT_EQ(FilesBelow(tree.dir / "out").size(), 1u);
    EXPECT_TRUE(results[0].started);
    for (std::size_t i = 1; i < results.size(); ++i) EXPECT_FALSE(results[i].started) << i;
}

TEST(Walk, UnreadableSourceEndsTheRunAtOnce) {
    TempFolder dir;
    std::atomic<bool> stop{false};
    const auto visit = [](const Candidate&) { ADD_FAILURE() << "nothing to visit"; };
    EXPECT_FALSE(VisitCandidates(dir / "missing", dir / "out", false, stop, visit));
    WriteFile(dir / "file.wav", BuildRecording(0x0083, 1, 1));
    EXPECT_FALSE(VisitCandidates(dir / "file.wav", dir / "out", false, stop, visit)) << "not a folder";
    fs::create_directories(dir / "empty");
    EXPECT_TRUE(VisitCandidates(dir / "empty", dir / "out", false, stop, visit)) << "walked to its end";
}

TEST(ListingOrder, FoldsAsciiCaseAndBreaksTiesByBytes) {
    // Each name sorts before the next one.
    const std::vector<std::string> ordered{"", "A.wav", "a.wav", "a10.wav", "a2.wav", "B.wav", "b.wav", "b.wav.x",
                                           "Z", "_x.wav", "~.wav", "\xC3\x84.wav", "\xE5\xBD\x95.wav", "\xFF"};
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        EXPECT_FALSE(ListingOrder(ordered[i], ordered[i])) << ordered[i];
        for (std::size_t j = i + 1; j < ordered.size(); ++j) {
            EXPECT_TRUE(ListingOrder(ordered[i], ordered[j])) << ordered[i] << " < " << ordered[j];
            EXPECT_FALSE(ListingOrder(ordered[j], ordered[i])) << ordered[j] << " > " << ordered[i];
        }
    }
}

// Not on Windows: "A" and "a" must be two folders.
#ifndef _WIN32
// Two trees with the same names, made in opposite orders, are walked alike.
TEST(Walk, VisitsEachFolderInNameOrderWhateverTheCreationOrder) {
    const std::vector<std::string> names{"b/x.wav", "B.wav", "a.wav", "_z.wav", "A/y.wav", "c.WAV", "a/b/z.wav"};
    const std::vector<std::string> expected{"A/y.wav", "a/b/z.wav", "a.wav", "b/x.wav", "B.wav", "c.WAV", "_z.wav"};
    TempFolder dir;
    for (const bool reversed : {false, true}) {
        const fs::path root = dir / (reversed ? "reversed" : "forward");
        auto order = names;
        if (reversed) std::reverse(order.begin(), order.end());
        for (const auto& name : order) WriteFile(root / name, {'x'});
        EXPECT_EQ(Relative(Walk(root, dir / "out"), root), expected) << root;
    }
}
#endif

// TARGET inside SOURCE is passed over with everything below it, however it
// is written, also when it is made only once the walk has begun (as the
// first output of a run that converts while it walks would make it).
TEST(Walk, PassesOverTargetInsideSource) {
    struct Case {
        const char* name;
        const char* target; // relative to the scratch folder
        bool madeDuringWalk;
    };
    const Case cases[] = {
        {"existing", "col/z/out", false},
        {"made during the walk", "col/z/out", true},
        {"not normalised", "col/./z/q/../out/", false},
        {"not normalised, made during the walk", "col/z/q/../out//", true},
#ifndef _WIN32 // std::filesystem makes no symbolic links on Windows
        {"through a link outside", "link/z/out", false},
        {"through a link outside, made during the walk", "link/z/out", true},
#endif
    };
    for (const Case& c : cases) {
        for (const bool mirror : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (mirror ? ", mirrored" : ", flat"));
            TempFolder dir;
            WriteFile(dir / "col" / "x.wav", BuildRecording(0x0083, 1, 1, 1));
            WriteFile(dir / "col" / "a" / "y.wav", BuildRecording(0x0083, 1, 1, 2));
            WriteFile(dir / "col" / "z" / "w.wav", BuildRecording(0x0083, 1, 1, 3));
#ifndef _WIN32
            fs::create_symlink(dir / "col", dir / "link");
#endif
            const fs::path target = dir / c.target;
            // Outputs of an earlier run, which must not be walked again.
            const auto makeTarget = [&] {
                WriteFile(target / "x.wav", BuildRecording(0x0083, 1, 1, 3));
                WriteFile(target / "a" / "y.wav", BuildRecording(0x0083, 1, 1, 4));
            };
            if (!c.madeDuringWalk) makeTarget();
            std::atomic<bool> stop{false};
            std::vector<std::string> visited;
            ASSERT_TRUE(VisitCandidates(dir / "col", target, mirror, stop, [&](const Candidate& candidate) {
                if (visited.empty() && c.madeDuringWalk) makeTarget();
                visited.push_back(fs::relative(candidate.sourcePath, dir / "col").generic_string());
            }));
            EXPECT_EQ(visited, (std::vector<std::string>{"a/y.wav", "x.wav", "z/w.wav"}));
        }
    }
}

TEST(Walk, SecondRunIntoTargetInsideSourceConvertsTheSameFiles) {
    TempFolder dir;
    WriteFile(dir / "col" / "x.wav", BuildRecording(0x0083, 1, 2, 1));
    WriteFile(dir / "col" / "a" / "y.wav", BuildRecording(0xA100, 1, 2, 2));
    convert::ConversionSettings settings;
    settings.mirrorSubfolders = true;
    for (int run = 0; run < 2; ++run) {
        const RunResult r = ConvertFolder(dir / "col", dir / "col" / "out", settings);
        ASSERT_EQ(r.results.size(), 2u) << "run " << run;
        for (const JobResult& result : r.results) {
            EXPECT_EQ(result.report.outcome, ConvertOutcome::Converted) << result.report.reason;
        }
    }
    EXPECT_EQ(FilesBelow(dir / "col" / "out"), (std::vector<std::string>{"a/y.wav", "x.wav"}));
    // The target itself as source walks everything (nothing to pass over).
    EXPECT_EQ(Walk(dir / "col" / "out", dir / "col" / "out").size(), 2u);
}

// Linux only: FIFOs and links that point at themselves.
#ifndef _WIN32
// What a candidate that is not a plain file comes to.
TEST(Walk, EntriesThatAreNoPlainFile) {
    TempFolder dir;
    const fs::path src = dir / "src";
    WriteFile(src / "real.wav", BuildRecording(0x0083, 1, 1, 1));
    fs::create_symlink(src / "real.wav", src / "link.wav");
    fs::create_symlink(src / "gone.wav", src / "dangling.wav");
    fs::create_symlink(src / "loop.wav", src / "loop.wav");
    ASSERT_EQ(::mkfifo((src / "pipe.wav").c_str(), 0600), 0) << std::strerror(errno);

    struct Expected {
        ConvertOutcome outcome;
        std::string reason;
    };
    const std::map<std::string, Expected> expected{
        {"dangling.wav", {ConvertOutcome::Failed, "cannot open: " + std::string(std::strerror(ENOENT))}},
        {"link.wav", {ConvertOutcome::Converted, ""}},
        {"loop.wav", {ConvertOutcome::Failed, "cannot open: " + std::string(std::strerror(ELOOP))}},
        {"pipe.wav", {ConvertOutcome::NotARecording, "not a regular file"}},
        {"real.wav", {ConvertOutcome::Converted, ""}},
    };
    const RunResult run = ConvertFolder(src, dir / "out", {});
    ASSERT_EQ(run.candidates.size(), expected.size());
    for (std::size_t i = 0; i < run.candidates.size(); ++i) {
        const std::string name = run.candidates[i].fileName.string();
        ASSERT_TRUE(expected.contains(name)) << name;
        EXPECT_EQ(run.results[i].report.outcome, expected.at(name).outcome) << name;
        EXPECT_EQ(run.results[i].report.reason, expected.at(name).reason) << name;
    }
    EXPECT_EQ(FilesBelow(dir / "out"), (std::vector<std::string>{"link.wav", "real.wav"}));
}
#endif

// Names that differ only in case are one file on Windows: in flat output
// the later recording wins and the earlier one fails, as for equal names.
// Elsewhere they are two outputs.
TEST(ConvertAll, OutputsThatDifferOnlyInCaseAreOneOnWindows) {
    TempFolder dir;
    WriteFile(dir / "src" / "a" / "Call.wav", BuildRecording(0x0083, 1, 2, 1));
    WriteFile(dir / "src" / "b" / "CALL.wav", BuildRecording(0xA100, 1, 2, 2));
    for (const unsigned jobs : {1u, 2u}) {
        SCOPED_TRACE(jobs);
        const fs::path out = dir / ("out" + std::to_string(jobs));
        const RunResult run = ConvertFolder(dir / "src", out, {}, jobs);
        ASSERT_EQ(run.results.size(), 2u);
        EXPECT_EQ(run.results[1].report.outcome, ConvertOutcome::Converted) << run.results[1].report.reason;
#ifdef _WIN32
        EXPECT_EQ(run.results[0].report.outcome, ConvertOutcome::Failed);
        EXPECT_EQ(run.results[0].replacedBy, 2u);
        EXPECT_EQ(run.results[0].report.reason, SameOutputReason(run.candidates[1]));
        EXPECT_EQ(FilesBelow(out), std::vector<std::string>{"CALL.wav"});
#else
        EXPECT_EQ(run.results[0].report.outcome, ConvertOutcome::Converted) << run.results[0].report.reason;
        EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"CALL.wav", "Call.wav"}));
#endif
    }
}

// Parallel conversion writes exactly what a sequential run writes.
TEST(ConvertAll, AnyNumberOfJobsGivesTheSequentialOutputs) {
    Tree tree;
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
                recordings[folder] = BuildRecording(0x0083, 1, 2, static_cast<std::uint32_t>(folder));
                if (c.damaged.find(folder) != std::string::npos) {
                    // Three channels: refused.
                    recordings[folder] = testing::BuildRiff(
                        {{"fmt ", testing::FormatPayload(0x0083, 3, 30, 1)}, {"data", Bytes(300, 1)}});
                }
                WriteFile(dir / "col" / std::string(1, folder) / "call.wav", recordings[folder]);
            }
            // Another output in between, to see that the chain does not hold it up.
            WriteFile(dir / "col" / "b" / "other.wav", BuildRecording(0x0083, 1, 1, 9));
            const auto candidates = Walk(dir / "col", dir / "out");
            ASSERT_EQ(Relative(candidates, dir / "col"),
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
    convert::ConversionSettings settings;
    settings.splitChannels = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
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
                    EXPECT_EQ(results[i].report.reason, SameOutputReason(run[lostTo - 1])) << i;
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

// A split recording is up to date only when both its outputs are.
TEST(ConvertAll, SplitRecordingIsUpToDateOnlyWithBothOutputs) {
    TempFolder dir;
    WriteFile(dir / "src" / "call.wav", BuildRecording(0x0083, 2, 2, 80));
    convert::ConversionSettings settings;
    settings.splitChannels = true;
    const fs::path out = dir / "out";
    ASSERT_EQ(ConvertFolder(dir / "src", out, settings).results[0].report.outcome, ConvertOutcome::Converted);
    const Bytes second = ReadFile(out / "call-2.wav");

    settings.update = true;
    const RunResult current = ConvertFolder(dir / "src", out, settings);
    EXPECT_EQ(current.results[0].report.outcome, ConvertOutcome::UpToDate);
    EXPECT_EQ(current.results[0].report.outputs, (std::vector<fs::path>{out / "call-1.wav", out / "call-2.wav"}));

    fs::remove(out / "call-2.wav");
    const RunResult redone = ConvertFolder(dir / "src", out, settings);
    EXPECT_EQ(redone.results[0].report.outcome, ConvertOutcome::Converted);
    EXPECT_EQ(ReadFile(out / "call-2.wav"), second);
}

// One recording reached under two paths loses nothing in flat output.
// Linux only: std::filesystem makes no symbolic links on Windows.
#ifndef _WIN32
TEST(ConvertAll, SameRecordingUnderTwoPathsIsNoLoss) {
    TempFolder dir;
    WriteFile(dir / "col" / "a" / "call.wav", BuildRecording(0x0083, 1, 1, 1));
    fs::create_directory_symlink(dir / "col" / "a", dir / "col" / "b");
    WriteFile(dir / "col" / "c" / "call.wav", BuildRecording(0x0083, 1, 1, 2));
    auto candidates = Walk(dir / "col", dir / "out");
    ASSERT_EQ(Relative(candidates, dir / "col"),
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
    WriteFile(dir / "col" / "a" / "call.wav", BuildRecording(0x0083, 1, 1, 1));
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
    WriteFile(dir / "src" / "a" / "call.wav", BuildRecording(0x0083, 1, 1, 1));
    WriteFile(dir / "out" / "a" / ".call.wav.0badf00d.part", Bytes(44, 0));
    WriteFile(dir / "out" / "a" / ".notes.part", Bytes(4, 0));
    convert::WaveFileWriter live; // another run, writing into the same folder
    ASSERT_TRUE(live.Open(dir / "out" / "a", dir / "out" / "a" / "other.wav"));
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
        WriteFile(dir / "src" / "long" / "call.wav", BuildRecording(0x0083, 1, 700, 1));
        for (const char* name : {"c0.wav", "c1.wav", "c2.wav", "c3.wav"}) {
            WriteFile(dir / "src" / "short" / name, BuildRecording(0x0083, 1, 1, static_cast<std::uint32_t>(name[1])));
        }
        WriteFile(dir / "src" / "pcm" / "other.wav", pcm);
        WriteFile(dir / "src" / "pcm" / "new" / "other.wav", pcm);
        convert::ConversionSettings settings;
        settings.mirrorSubfolders = true;
        const fs::path out = dir / "out";
        const std::vector<std::string> outputs{"long/call.wav", "short/c0.wav", "short/c1.wav", "short/c2.wav",
                                               "short/c3.wav"};
        ConvertFolder(dir / "src", out, settings, jobs);
        EXPECT_EQ(FilesBelow(out), outputs);
        EXPECT_FALSE(fs::exists(out / "pcm")) << "only passed over: no folder";

        for (const char* stale : {"long/.call.wav.0badf00d.part", "short/.c2.wav.12345678.part",
                                  "pcm/.other.wav.abcdef01.part"}) {
            WriteFile(out / stale, Bytes(5000, 0));
        }
        settings.update = true;
        const RunResult update = ConvertFolder(dir / "src", out, settings, jobs);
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
