// What the streamed-run tests record of a run, and how they compare a
// streamed run with the whole walk's list converted at once.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine_runs.h"
#include "fixtures.h"

namespace corvane::batch {

// What a run did to each file, by source path, and the order conversions started in.
struct Outcome {
    std::map<std::string, LinkedResult> results;
    std::vector<std::string> starts;
    std::size_t finishedTwice = 0;
};

inline void Record(Outcome& outcome, std::mutex& lock, const Candidate& c, const LinkedResult& r) {
    std::lock_guard guard(lock);
    if (!outcome.results.emplace(c.sourcePath.string(), r).second) ++outcome.finishedTwice;
}

// The whole walk first, then ConvertAll.
inline Outcome WalkThenConvert(const std::filesystem::path& source, const std::filesystem::path& target,
                               const convert::ConversionSettings& settings, unsigned jobs) {
    std::atomic<bool> stop{false};
    const std::vector<Candidate> candidates = testing::Walk(source, target, settings.mirrorSubfolders);
    Outcome outcome;
    std::mutex lock;
    testing::ConvertAll(candidates, settings, jobs, stop,
                        {[&](std::size_t i) { outcome.starts.push_back(candidates[i].sourcePath.string()); },
                         [&](std::size_t i, const LinkedResult& r) { Record(outcome, lock, candidates[i], r); }});
    return outcome;
}

// What a streamed run records: the starts, and each result with its link.
inline StreamCallbacks Recording(Outcome& outcome) {
    StreamCallbacks callbacks;
    callbacks.started = [&](std::size_t, const Candidate& c) { outcome.starts.push_back(c.sourcePath.string()); };
    return callbacks;
}

inline LinkedFinished Linked(Outcome& outcome, std::mutex& lock) {
    return [&](std::size_t, const Candidate& c, const LinkedResult& r) { Record(outcome, lock, c, r); };
}

inline void ExpectSameRun(const Outcome& streamed, const Outcome& whole, unsigned jobs) {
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

inline void ExpectSameFiles(const std::filesystem::path& got, const std::filesystem::path& expected) {
    ASSERT_EQ(testing::FilesBelow(got), testing::FilesBelow(expected));
    for (const auto& name : testing::FilesBelow(expected)) {
        EXPECT_EQ(testing::ReadFile(got / name), testing::ReadFile(expected / name)) << name;
    }
}

} // namespace corvane::batch
