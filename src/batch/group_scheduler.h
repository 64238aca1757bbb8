// Hands chains (chainer.h) to the jobs, and forms groups: a group is up to
// four chains of one candidate each, consecutive in run order, that one job
// converts side by side, their blocks in lockstep.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "chainer.h"
#include "conversion_run.h"

namespace corvane::batch {

// A group: chains of one candidate each, consecutive in run order, that one
// job converts together (convert::ConvertRecordingGroup), each with the
// result it gets alone. A chain of more members is never in a group: it is
// resolved alone (ResolveChain).
//
// With one job the chains are converted on the calling thread; with more
// they wait for the worker threads in a short queue. The chains of one that wait together
// (with one job: up to kMostInGroup held until that many have come, another
// chain comes or the run ends; with more: those waiting right behind the
// one a worker takes, never waiting for more) are cut into groups by
// FormGroups.
class GroupScheduler {
public:
    GroupScheduler(ConversionRun& run, unsigned jobs);
    GroupScheduler(const GroupScheduler&) = delete;
    GroupScheduler& operator=(const GroupScheduler&) = delete;
    // Chains still held are dropped (a run left by an exception).
    ~GroupScheduler() { EndWorkers(); }

    void Push(Chain chain);

    // Lets the workers finish what is queued (with one job, converts what
    // is held), and waits for them.
    void Close() {
        RunWaiting();
        EndWorkers();
    }

    // Four one-channel G.729A recordings fill the four lanes of a vector.
    static constexpr std::size_t kMostInGroup = 4;

private:
    // With one job: converts the chains of one held.
    void RunWaiting();
    void EndWorkers();
    // A worker's loop.
    void Work();
    // Converts a chain of more members, or chains of one waiting together.
    void Run(std::span<const Chain> chains);

    static constexpr std::size_t kQueueLength = 64;

    ConversionRun& run_;
    std::vector<Chain> waiting_; // with one job: chains of one not yet converted
    std::mutex lock_;
    std::condition_variable chainReady_;
    std::condition_variable roomLeft_;
    std::deque<Chain> queue_;
    bool closed_ = false;
    std::vector<std::jthread> workers_; // last: joined before the rest goes
};

// Cuts chains of one that wait together into groups, in their order: those
// next to each other of about one length (the largest at most twice the
// smallest, give or take a minute of speech) and no more than `mostTogether`
// at once. A long recording goes alone: the lanes would soon be empty but
// for it, and a short one beside it would wait for it to end (and be under
// way when a stop comes). `sizes` are the recordings' sizes in bytes.
// Gives each group's length, in order.
std::vector<std::size_t> FormGroups(std::span<const std::uintmax_t> sizes, std::size_t mostTogether);

// Converts a group in lockstep: each result is the one the chain gets alone,
// given on in the chains' order. A stop starts none of those not yet
// started.
void ConvertGroup(ConversionRun& run, std::span<const Chain> group);

} // namespace corvane::batch
