// What a conversion run is given and gives back: the feed of candidates,
// the callbacks, each candidate's result and the run's totals (the run
// itself: engine.h).
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "batch/walk.h"
#include "convert/recording.h"
#include "convert/result.h"

namespace corvane::batch {

struct JobResult {
    convert::ConvertReport report;
    bool started = false;       // false when a stop came first
    std::size_t replacedBy = 0; // index of the candidate whose output was kept in this one's place + 1
                                // (this one failed for it), or 0
};

// What a feed hands to a run.
struct FeedSink {
    // Each candidate, in run order.
    std::function<void(const Candidate&)> visit;
    // Before the candidates of one folder listing are visited: all of them,
    // in their order (see OutputScope::Folder).
    std::function<void(std::span<const Candidate>)> folderListed;
    // A candidate the run's rules pass over (PassOver): given here on the
    // converting read instead of to `visit`, with its outcome (Excluded or
    // NotSettled) and reason.
    std::function<void(const Candidate&, convert::ConvertOutcome, const std::string&)> passedOver;
    // True on the read that only counts (OutputScope::Run's first): nothing
    // is converted yet, so a feed keeps what it reports for the second.
    bool counting = false;
};

// Gives a run's candidates to a sink, in run order; the feed's own failure
// (a source that cannot be listed) as its result. A run may call it twice
// (OutputScope::Run): it should give the same candidates each time, but a
// run stays sound when it does not.
using CandidateFeed = std::function<convert::Status(const FeedSink& sink)>;

// Which candidates can share an output path.
enum class OutputScope {
    // Only candidates of one folder listing, which the feed names to
    // folderListed before it visits them (a mirrored walk): read once, each
    // folder's chains known as soon as it is listed.
    Folder,
    // Any two (a flat walk, a list of paths): read twice, first to count the
    // output paths (a 64-bit hash each), then to convert.
    Run,
};

struct StreamCallbacks {
    // Called, one call at a time with the others, as candidates are found:
    // how many so far, and whether that is all of them (the total is known
    // once a counting read or the converting read has ended).
    std::function<void(std::size_t found, bool complete)> found;
    // Called on a job's thread, one call at a time with the others, when a
    // candidate's conversion starts (not for one that loses its output to a
    // later one: that one is not converted at all). `index` is its place in
    // run order (of the converting read).
    std::function<void(std::size_t index, const Candidate&)> started;
    // Called, one call at a time with the others, once a candidate's result
    // is final: its outputs are in place by then. On a job's thread or one
    // of the threads that put the outputs in place, in the order in which
    // the jobs decided the candidates (with one job, the order in which
    // they were tried).
    std::function<void(std::size_t index, const Candidate&, const JobResult&)> finished;
};

struct StreamTotals {
    convert::Status feed;       // the feed's failure, if any (then nothing was converted)
    std::size_t found = 0;      // candidates taken by the converting read
    std::size_t notStarted = 0; // found (by either read) but not started because of a stop
    bool feedCut = false;       // the feed ended on a stop, before every candidate was found
};

} // namespace corvane::batch
