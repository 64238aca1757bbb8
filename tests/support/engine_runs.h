// Runs of the conversion engine as its own tests make them: the walk read
// whole, then its candidates converted as a list with each result kept.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/engine_internals.h"
#include "batch/walk.h"
#include "fixtures.h"

namespace corvane::testing {

struct ListCallbacks {
    // When a candidate's conversion starts (StreamCallbacks::started).
    std::function<void(std::size_t index)> started;
    // When a candidate's result is final (StreamCallbacks::finished).
    std::function<void(std::size_t index, const batch::LinkedResult&)> finished;
};

// Converts `candidates` with batch::ConvertStream (OutputScope::Run) on up
// to `jobs` threads (at least 1, at most one per candidate). Results are in
// the order of `candidates`; one never decided (a stop) stays as made.
inline std::vector<batch::LinkedResult> ConvertAll(const std::vector<batch::Candidate>& candidates,
                                                   const convert::ConversionSettings& settings, unsigned jobs,
                                                   const std::atomic<bool>& stopRequested,
                                                   const ListCallbacks& callbacks = {}) {
    std::vector<batch::LinkedResult> results(candidates.size());
    batch::StreamCallbacks streamCallbacks;
    if (callbacks.started) {
        streamCallbacks.started = [&](std::size_t index, const batch::Candidate&) { callbacks.started(index); };
    }
    const batch::LinkedFinished finished = [&](std::size_t index, const batch::Candidate&,
                                               const batch::LinkedResult& result) {
        results[index] = result;
        if (callbacks.finished) callbacks.finished(index, results[index]);
    };
    const auto list = [&](const batch::FeedSink& sink) {
        for (const batch::Candidate& candidate : candidates) sink.visit(candidate);
        return convert::Status{};
    };
    const auto threads = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(jobs, candidates.size())));
    batch::ConvertStream(list, batch::OutputScope::Run, settings, threads, stopRequested, streamCallbacks, finished);
    return results;
}

// Every candidate below `source`, in walk order; the folders that cannot be
// listed, with their reasons, to `unlisted`.
inline std::vector<batch::Candidate> Walk(const std::filesystem::path& source, const std::filesystem::path& target,
                                          bool mirror = false, std::vector<std::string>* unlisted = nullptr) {
    std::atomic<bool> stop{false};
    std::vector<batch::Candidate> candidates;
    const auto listed = batch::VisitCandidates(
        source, target, mirror, stop, [&](const batch::Candidate& c) { candidates.push_back(c); },
        [&](const std::filesystem::path& folder, const std::string& reason) {
            if (unlisted) unlisted->push_back(folder.string() + ": " + reason);
        });
    EXPECT_TRUE(listed) << source;
    return candidates;
}

// Paths relative to `root`, in the order given.
inline std::vector<std::string> Relative(const std::vector<batch::Candidate>& candidates,
                                         const std::filesystem::path& root) {
    std::vector<std::string> paths;
    for (const batch::Candidate& c : candidates) paths.push_back(c.sourcePath.lexically_relative(root).generic_string());
    return paths;
}

// A whole run as the dialog makes it: the walk, then the conversions.
struct WalkRun {
    std::vector<batch::Candidate> candidates;
    std::vector<batch::LinkedResult> results;
};

inline WalkRun ConvertWalk(const std::filesystem::path& source, const std::filesystem::path& target,
                           const convert::ConversionSettings& settings, unsigned jobs = 1) {
    WalkRun run;
    run.candidates = Walk(source, target, settings.mirrorSubfolders);
    std::atomic<bool> stop{false};
    run.results = ConvertAll(run.candidates, settings, jobs, stop);
    return run;
}

// A small tree below "src": recordings at the top, in sub-folders, in a dot
// folder, and files that are not candidates.
struct RecordingTree {
    TempFolder dir;
    RecordingTree() {
        WriteFile(dir / "src" / "top.wav", BuildRecording(0x0083, 1, 2, 1));
        WriteFile(dir / "src" / "a" / "one.wav", BuildRecording(0x0083, 2, 2, 2));
        WriteFile(dir / "src" / "a" / "b" / "two.WAV", BuildRecording(0xA100, 1, 2, 3));
        WriteFile(dir / "src" / "c" / "top.wav", BuildRecording(0xA100, 2, 2, 4));
        WriteFile(dir / "src" / "c" / "notes.txt", {'x'});
        WriteFile(dir / "src" / ".hidden" / "secret.wav", BuildRecording(0x0083, 1, 1, 5));
        std::filesystem::create_directories(dir / "src" / "empty");
    }
};

} // namespace corvane::testing
