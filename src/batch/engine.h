// Converts a list of candidates on several threads. The outputs are exactly
// those of converting the list one by one in its order: candidates that share
// an output path are converted one after the other, in list order, so the
// last one wins as it would in a sequential run.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "batch/walk.h"
#include "convert/recording.h"

namespace corvane::batch {

struct JobResult {
    convert::ConvertReport report;
    bool started = false;          // false when a stop came first
    std::size_t sameOutputAs = 0;  // index of an earlier candidate with the same output + 1, or 0
};

struct EngineCallbacks {
    // Called on a worker thread, one call at a time, when a candidate starts.
    std::function<void(std::size_t index)> started;
    // Called on a worker thread, one call at a time, when a candidate is done.
    std::function<void(std::size_t index, const JobResult&)> finished;
};

// Converts `candidates` with up to `jobs` threads (at least 1). A stop lets
// the conversions under way finish and starts no new ones. Results are in
// the order of `candidates`.
std::vector<JobResult> ConvertAll(const std::vector<Candidate>& candidates, const convert::ConversionSettings& settings,
                                  unsigned jobs, const std::atomic<bool>& stopRequested,
                                  const EngineCallbacks& callbacks = {});

} // namespace corvane::batch
