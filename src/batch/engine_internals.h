// The engine's internals, for the layer's own tests (corvane_batch_internals):
// the entry points of engine.h with each result's chain link given too.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "batch/pass_over.h"
#include "batch/run_types.h"
#include "batch/shard.h"
#include "convert/settings.h"

namespace corvane::batch {

struct LinkedResult : JobResult {
    // The place in run order + 1 of the candidate before this one in its
    // chain (the previous one that may write one of its outputs), or 0.
    std::size_t sameOutputAs = 0;
};

// Receives each final result, as StreamCallbacks::finished, with its link.
using LinkedFinished = std::function<void(std::size_t index, const Candidate&, const LinkedResult&)>;

StreamTotals ConvertStream(const CandidateFeed& feed, OutputScope scope, const convert::ConversionSettings& settings,
                           unsigned jobs, const std::atomic<bool>& stopRequested, const StreamCallbacks& callbacks,
                           const LinkedFinished& linked);

StreamTotals ConvertFolder(const std::filesystem::path& source, const std::filesystem::path& target,
                           const convert::ConversionSettings& settings, unsigned jobs,
                           const std::atomic<bool>& stopRequested, const StreamCallbacks& callbacks,
                           const std::function<void(const std::filesystem::path&, const std::string&)>& unlisted,
                           const LinkedFinished& linked, const PassOver* passOver = nullptr,
                           const ShardFilter* shard = nullptr);

} // namespace corvane::batch
