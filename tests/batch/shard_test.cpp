#include "batch/shard.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/output_naming.h"
#include "platform/folder_traits.h"
#include "platform/path.h"

namespace corvane::batch {
namespace {

namespace fs = std::filesystem;

Candidate At(const fs::path& source, const fs::path& below) {
    return Candidate{source / below, below.filename(), {}, true};
}

// Any two names whose possible outputs may be one file (names folded as
// Windows folds them), in any format, split or not, have one key: else two
// shards could write one output.
TEST(ShardKey, NamesThatMayShareAnOutputShareAKey) {
    const std::vector<std::string> names{
        "call.wav",      "call-1.wav",  "call-2.wav",  "call-1-2.wav", "CALL.WAV",       "Call.wave",
        "call.wav1",     "call-3.wav",  "call-12.wav", "call.mp3.wav", "call.wav.wav",   ".wav",
        ".wav.wav",      "-1.wav",      "..wav",       "ÄRGER.wav",    "ärger-1.wav",    "通话 1.wav",
        "通话 1-2.WAV",  "a.b.wav",     "a.b-1.wav",   "a-1.b.wav",    "x-1-1-2.wav",    "X.Wav"};
    for (const auto format : {convert::OutputFormat::Wav, convert::OutputFormat::Flac, convert::OutputFormat::Mp3}) {
        for (const bool split : {false, true}) {
            convert::ConversionSettings settings;
            settings.format = format;
            settings.splitChannels = split;
            const convert::OutputNaming naming(settings);
            std::map<fs::path::string_type, std::set<std::string>> keysOfOutput;
            for (const std::string& name : names) {
                const fs::path file = platform::Utf8ToPath(name);
                for (const fs::path& output : naming.Possible("out", file)) {
                    keysOfOutput[platform::CaseFoldedName(output)].insert(ShardKey({}, file));
                }
            }
            for (const auto& [output, keys] : keysOfOutput) {
                EXPECT_EQ(keys.size(), 1u) << platform::PathToUtf8(fs::path(output)) << " split " << split;
            }
        }
    }
}

TEST(ShardKey, IsTheFoldedStemBelowTheMirroredFolder) {
    struct Case {
        const char* folder;
        const char* name;
        const char* key;
    };
    const Case cases[]{
        {"", "call-0001-2.WAV", "CALL-0001"},
        {"", "通话 0002.wav", "通话 0002"},
        {"2026-12-01/agent-1001", "call.wav", "2026-12-01/AGENT-1001/CALL"},
        {"a/./b/../c", "x-1.wav", "A/C/X"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShardKey(platform::Utf8ToPath(c.folder), platform::Utf8ToPath(c.name)), c.key) << c.name;
    }
}

// The shard of a key is a fixed function of its bytes: these figures hold on
// every machine and system, so tasks on different hosts agree.
TEST(ShardKey, ShardsAreTheSameEverywhere) {
    EXPECT_EQ(ShardOfKey("CALL-0001", 1), 1u);
    EXPECT_EQ(ShardOfKey("", 1000000), ShardOfKey("", 1000000));
    // Pinned: a change of the function would move files between the
    // shards of tasks built from two versions.
    std::vector<unsigned> shards;
    for (const char* key : {"CALL-0001", "2026-12-01/AGENT-1001/CALL-0001", "通话 0002", "A"}) {
        shards.push_back(ShardOfKey(key, 16));
    }
    EXPECT_EQ(shards, (std::vector<unsigned>{1, 3, 11, 10}));
}

// The N shards of a feed are the feed: each candidate in exactly one,
// in each folder listing as to visit, and about evenly many in each.
TEST(ShardFilter, ShardsPartitionTheFeed) {
    const fs::path source = "archive";
    std::vector<Candidate> all;
    for (int folder = 0; folder < 20; ++folder) {
        for (int call = 0; call < 50; ++call) {
            all.push_back(At(source, fs::path("agent-" + std::to_string(folder)) /
                                         ("call-" + std::to_string(call) + ".wav")));
        }
    }
    const CandidateFeed feed = [&](const FeedSink& sink) {
        sink.folderListed(all);
        for (const Candidate& c : all) sink.visit(c);
        return convert::Status{};
    };
    for (const bool mirror : {false, true}) {
        constexpr unsigned kShards = 4;
        std::map<fs::path, int> seen;
        for (unsigned k = 1; k <= kShards; ++k) {
            const ShardFilter filter({k, kShards}, source, mirror);
            std::vector<fs::path> visited, listed;
            FeedSink sink;
            sink.visit = [&](const Candidate& c) { visited.push_back(c.sourcePath); };
            sink.folderListed = [&](std::span<const Candidate> cs) {
                for (const Candidate& c : cs) listed.push_back(c.sourcePath);
            };
            ASSERT_TRUE(filter.Filter(feed)(sink));
            EXPECT_EQ(visited, listed);
            for (const auto& path : visited) ++seen[path];
            // Flat: 50 names, all 20 of each in one shard; mirrored: 1000 keys.
            const std::size_t least = mirror ? 200 : 5 * 20;
            EXPECT_GE(visited.size(), least) << "shard " << k << " mirror " << mirror;
        }
        EXPECT_EQ(seen.size(), all.size());
        for (const auto& [path, count] : seen) EXPECT_EQ(count, 1) << path;
    }
}

TEST(ShardFilter, AFlatRunKeepsEqualNamesOfAllFoldersInOneShard) {
    const fs::path source = "/archive";
    const ShardFilter flat({1, 7}, source, false);
    const ShardFilter mirrored({1, 7}, source, true);
    std::set<unsigned> flatShards, mirroredShards;
    for (int folder = 0; folder < 40; ++folder) {
        const Candidate c = At(source, fs::path("day-" + std::to_string(folder)) / "call-1.WAV");
        flatShards.insert(flat.ShardOf(c));
        mirroredShards.insert(mirrored.ShardOf(c));
    }
    EXPECT_EQ(flatShards.size(), 1u);
    EXPECT_GT(mirroredShards.size(), 1u);
    // Where SOURCE is written with a trailing separator or relative to
    // here, the folder below it is the same.
    const ShardFilter slashed({1, 7}, "/archive/", true);
    const Candidate c = At("/archive/", fs::path("day-3") / "x.wav");
    EXPECT_EQ(slashed.ShardOf(c), mirrored.ShardOf(At(source, fs::path("day-3") / "x.wav")));
}

} // namespace
} // namespace corvane::batch
