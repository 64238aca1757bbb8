#include "batch/walk.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "engine_runs.h"
#include "fixtures.h"

namespace corvane::batch {
namespace {

namespace fs = std::filesystem;
using convert::ConvertOutcome;
using namespace testing::fixtures;
using testing::ConvertWalk;
using testing::RecordingTree;
using testing::Relative;
using testing::Walk;
using testing::WalkRun;

TEST(IsCandidate, LooksAtTheExtensionOfTheFileItself) {
    const std::map<std::string, bool> cases{
        {"a.WAV", true},   {"b.Wav", true},    {"c.wave", true},  {".wav", true},     {"x.tar.wav", true},
        {"d.wav.bak", false}, {"e.mp3", false}, {"readme", false}, {"wav", false},     {"rec.wav.", false},
    };
    for (const auto& [name, candidate] : cases) EXPECT_EQ(IsCandidate(name), candidate) << name;
}

TEST(Walk, MirrorsSubFoldersOrFlattens) {
    RecordingTree tree;
    convert::ConversionSettings settings;
    settings.mirrorSubfolders = true;
    const WalkRun mirrored = ConvertWalk(tree.dir / "src", tree.dir / "mirror", settings);
    EXPECT_EQ(Relative(mirrored.candidates, tree.dir / "src"),
              (std::vector<std::string>{"a/b/two.WAV", "a/one.wav", "c/top.wav", "top.wav"}));
    EXPECT_EQ(FilesBelow(tree.dir / "mirror"),
              (std::vector<std::string>{"a/b/two.WAV", "a/one.wav", "c/top.wav", "top.wav"}));
    for (const JobResult& r : mirrored.results) EXPECT_EQ(r.report.outcome, ConvertOutcome::Converted);

    settings.mirrorSubfolders = false;
    ConvertWalk(tree.dir / "src", tree.dir / "flat", settings);
    EXPECT_EQ(FilesBelow(tree.dir / "flat"), (std::vector<std::string>{"one.wav", "top.wav", "two.WAV"}));
    EXPECT_EQ(testing::ReadFile(tree.dir / "flat" / "top.wav"), testing::ReadFile(tree.dir / "mirror" / "top.wav"))
        << "the later one in walk order is kept";
}

TEST(Walk, StopIsSeenAfterTheCurrentEntry) {
    RecordingTree tree;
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
    const auto results = testing::ConvertAll(candidates, {}, 1, stop, {[&](std::size_t) { stop = true; }, {}});
    EXPECT_EQ(FilesBelow(tree.dir / "out").size(), 1u);
    EXPECT_TRUE(results[0].started);
    for (std::size_t i = 1; i < results.size(); ++i) EXPECT_FALSE(results[i].started) << i;
}

TEST(Walk, UnreadableSourceEndsTheRunAtOnce) {
    TempFolder dir;
    std::atomic<bool> stop{false};
    const auto visit = [](const Candidate&) { ADD_FAILURE() << "nothing to visit"; };
    EXPECT_FALSE(VisitCandidates(dir / "missing", dir / "out", false, stop, visit));
    WriteFile(dir / "file.wav", BuildRecording(kG729, 1, 1));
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
            WriteFile(dir / "col" / "x.wav", BuildRecording(kG729, 1, 1, 1));
            WriteFile(dir / "col" / "a" / "y.wav", BuildRecording(kG729, 1, 1, 2));
            WriteFile(dir / "col" / "z" / "w.wav", BuildRecording(kG729, 1, 1, 3));
#ifndef _WIN32
            fs::create_symlink(dir / "col", dir / "link");
#endif
            const fs::path target = dir / c.target;
            // Outputs of an earlier run, which must not be walked again.
            const auto makeTarget = [&] {
                WriteFile(target / "x.wav", BuildRecording(kG729, 1, 1, 3));
                WriteFile(target / "a" / "y.wav", BuildRecording(kG729, 1, 1, 4));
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
    WriteFile(dir / "col" / "x.wav", BuildRecording(kG729, 1, 2, 1));
    WriteFile(dir / "col" / "a" / "y.wav", BuildRecording(kG7231, 1, 2, 2));
    convert::ConversionSettings settings;
    settings.mirrorSubfolders = true;
    for (int run = 0; run < 2; ++run) {
        const WalkRun r = ConvertWalk(dir / "col", dir / "col" / "out", settings);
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
    WriteFile(src / "real.wav", BuildRecording(kG729, 1, 1, 1));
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
    const WalkRun run = ConvertWalk(src, dir / "out", {});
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

} // namespace
} // namespace corvane::batch
