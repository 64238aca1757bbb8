#include "batch/walk.h"

#include <gtest/gtest.h>

#include <map>

#include "batch/engine.h"
#include "fixtures.h"

namespace corvane::batch {
namespace {

using testing::BuildRecording;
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

TEST(WalkFolder, MirrorsSubFoldersOrFlattens) {
    Tree tree;
    std::atomic<bool> stop{false};
    convert::ConversionSettings settings;
    settings.mirrorSubfolders = 1;
    std::vector<std::string> statuses;
    WalkCallbacks callbacks{[&](const std::string& s) { statuses.push_back(s); }, {}};
    ASSERT_TRUE(WalkFolder(tree.dir / "src", tree.dir / "mirror", settings, stop, callbacks));
    EXPECT_EQ(FilesBelow(tree.dir / "mirror"),
              (std::vector<std::string>{"a/b/two.WAV", "a/one.wav", "c/top.wav", "top.wav"}));
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<std::string>{"正在转：one.wav", "正在转：top.wav", "正在转：top.wav",
                                                  "正在转：two.WAV"}));

    settings.mirrorSubfolders = 0;
    ASSERT_TRUE(WalkFolder(tree.dir / "src", tree.dir / "flat", settings, stop, {}));
    EXPECT_EQ(FilesBelow(tree.dir / "flat"), (std::vector<std::string>{"one.wav", "top.wav", "two.WAV"}));
}

TEST(WalkFolder, StopIsSeenAfterTheCurrentEntry) {
    Tree tree;
    std::atomic<bool> stop{false};
    int converted = 0;
    WalkCallbacks callbacks{{}, [&](const Candidate&, const convert::ConvertReport&) {
                                ++converted;
                                stop = true;
                            }};
    EXPECT_TRUE(WalkFolder(tree.dir / "src", tree.dir / "out", {}, stop, callbacks));
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(FilesBelow(tree.dir / "out").size(), 1u) << "the file under way is finished";
}

TEST(WalkFolder, UnreadableSourceEndsTheRunAtOnce) {
    TempFolder dir;
    std::atomic<bool> stop{false};
    EXPECT_FALSE(WalkFolder(dir / "missing", dir / "out", {}, stop, {}));
    EXPECT_TRUE(WalkFolder(dir.path(), dir / "out", {}, stop, {})) << "an empty folder is walked to its end";
}

// Parallel conversion writes exactly what a sequential run writes, and of
// two candidates with the same output the later one in walk order wins.
TEST(ConvertAll, AnyNumberOfJobsGivesTheSequentialOutputs) {
    Tree tree;
    for (int i = 0; i < 12; ++i) {
        WriteFile(tree.dir / "src" / std::string("d").append(std::to_string(i % 3)) /
                      std::string("r").append(std::to_string(i)).append(".wav"),
                  BuildRecording(i % 2 ? 0x0083 : 0xA100, static_cast<std::uint16_t>(1 + i % 2), 3, 100 + i));
    }
    std::atomic<bool> stop{false};
    std::vector<Candidate> candidates;
    ASSERT_TRUE(VisitCandidates(tree.dir / "src", tree.dir / "seq", false, stop,
                                [&](const Candidate& c) { candidates.push_back(c); }));
    ASSERT_EQ(candidates.size(), 16u);

    convert::ConversionSettings settings;
    settings.encoding = convert::OutputEncoding::ALaw;
    WalkFolder(tree.dir / "src", tree.dir / "seq", settings, stop, {});
    for (const unsigned jobs : {2u, 5u}) {
        auto parallel = candidates;
        const auto out = tree.dir / std::string("jobs").append(std::to_string(jobs));
        for (auto& c : parallel) c.outputFolder = out;
        const auto results = ConvertAll(parallel, settings, jobs, stop);
        ASSERT_EQ(FilesBelow(out), FilesBelow(tree.dir / "seq"));
        for (const auto& name : FilesBelow(out)) EXPECT_EQ(ReadFile(out / name), ReadFile(tree.dir / "seq" / name)) << name;

        // The two top.wav recordings collide in flat output: the later one is kept.
        std::size_t collisions = 0;
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (results[i].sameOutputAs == 0) continue;
            ++collisions;
            EXPECT_EQ(parallel[results[i].sameOutputAs - 1].fileName, parallel[i].fileName);
            EXPECT_LT(results[i].sameOutputAs - 1, i);
        }
        EXPECT_EQ(collisions, 1u);
    }
}

} // namespace
} // namespace corvane::batch
