// Converts a list of candidates on several threads. The files on disk are
// exactly those of converting the list one by one in its order, where of
// candidates that share an output path the last one wins. Every candidate
// whose output is lost that way counts as failed, with the other one named
// (one recording reached under two paths loses nothing: it shares the kept
// one's result).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "batch/walk.h"
#include "convert/recording.h"

namespace corvane::batch {

struct JobResult {
    convert::ConvertReport report;
    bool started = false;          // false when a stop came first
    std::size_t sameOutputAs = 0;  // index of the previous candidate that may write one of its outputs + 1
                                   // (the one before it in its chain), or 0
    std::size_t replacedBy = 0;    // index of the candidate whose output was kept in this one's place + 1
                                   // (this one failed for it), or 0
};

struct EngineCallbacks {
    // Called on a worker thread, one call at a time, when a candidate's
    // conversion starts (not for one that loses its output to a later one:
    // that one is not converted at all).
    std::function<void(std::size_t index)> started;
    // Called on a worker thread, one call at a time, once a candidate's result
    // is final.
    std::function<void(std::size_t index, const JobResult&)> finished;
};

// The per-file step: converts one candidate into its output folder, leaving
// the outputs for which `leaveAlone` is true as they stand.
convert::ConvertReport ConvertCandidate(const Candidate& candidate, const convert::ConversionSettings& settings,
                                        const convert::LeaveOutputAlone& leaveAlone = {});

// The reason given to a candidate whose output a later one replaces.
std::string SameOutputReason(const Candidate& kept);

// Converts `candidates` with up to `jobs` threads (at least 1). Candidates
// that may write a common output path form a chain, tried from the last one
// back: the first one that converts is kept, the ones before it whose every
// output it (or another later member) keeps fail with SameOutputReason (or,
// when they are the same file, share its result) and are not converted, so
// nothing is written twice and no other output ever appears.
// With settings.splitChannels the names a candidate may write are its own
// and both channel names ("call.wav", "call-1.wav", "call-2.wav"): whether
// a recording is split shows only in its header, so any shared name joins
// two candidates in one chain. Within a chain each member's header is read
// to know its outputs; a member that a later one keeps only in part
// converts the rest and leaves the kept outputs as they stand (its reason
// names the later one), as converting one by one would leave them.
// Otherwise the conversions start in list order (with one job, strictly so,
// but for a candidate that is tried because a later one with its output
// failed).
// With settings.update, a chain member whose outputs no later member may
// have written (without split channels: the chain's last) and whose outputs
// are up to date (convert::UpToDateOutputs) is not converted: its outcome is
// UpToDate, and it stands in the chain as a converted one would (the ones
// before it fail with SameOutputReason). The candidates before a later one
// that failed are always converted: the output may be any member's.
// A stop lets the conversions under way finish and starts no new ones.
// Results are in the order of `candidates`.
std::vector<JobResult> ConvertAll(const std::vector<Candidate>& candidates, const convert::ConversionSettings& settings,
                                  unsigned jobs, const std::atomic<bool>& stopRequested,
                                  const EngineCallbacks& callbacks = {});

} // namespace corvane::batch
