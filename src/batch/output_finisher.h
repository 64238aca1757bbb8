// The output finisher: the few threads that put the outputs of finished
// conversions in place (the sync and the rename) while the jobs go on
// decoding, and give every result on in turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/run_types.h"
#include "chainer.h"
#include "file_budget.h"

namespace corvane::batch {

// Puts the outputs of finished conversions in place on a few threads of its
// own while the jobs go on decoding, and gives every result on, in the
// order the results were handed to it. Waiting on the storage device for
// one file at a time would leave the decoder idle. A placing thread takes
// its share of the results waiting (those waiting over the idle placing
// threads and itself, at most kBatch), starts the writes of all their
// outputs to the device, and only then syncs and renames them one by one:
// the syncs wait on writes already under way together, while every output
// still reaches the device before it takes its name. The first result
// starts kFirstPlacers placing threads; one more is added whenever a
// result comes while every one is busy (up to kMaxPlacers): a device that
// is slow to sync gets more of them, one that does not sync (a tmpfs)
// keeps the first ones. At most kInFlight results are held (each with its
// open outputs and the share of the run's files that covers them, given
// back once they are in place); a job handing on one more waits for room.
class OutputFinisher {
public:
    using Deliver = std::function<void(const Member&, const JobResult&)>;

    explicit OutputFinisher(Deliver deliver) : deliver_(std::move(deliver)) {}
    OutputFinisher(const OutputFinisher&) = delete;
    OutputFinisher& operator=(const OutputFinisher&) = delete;
    // Places what is held and gives it on, then ends its threads (a run
    // left by an exception: what giving on raises then is dropped).
    ~OutputFinisher();

    // The result of `member`, final once `outputs` (empty: final now) are
    // in place; `files` covers them until then.
    void Hand(const Member& member, JobResult result, convert::PendingOutputs outputs, FileBudget::Share files = {});

    // Waits until every result handed on is final and given on; raises
    // what giving one on raised on a placing thread.
    void Close();

private:
    struct Job {
        Job(const Member& m, JobResult r, convert::PendingOutputs o)
            : member(m), result(std::move(r)), outputs(std::move(o)) {}
        Member member;
        JobResult result;
        convert::PendingOutputs outputs;
        FileBudget::Share files; // the run's files that the outputs hold
        bool taken = false; // a placing thread has it
        bool done = false;  // final, to be given on
    };

    void Stop();
    // A placing thread's loop.
    void Place();
    // Gives on the final results at the head of the line, on one thread at
    // a time; the others leave the ones that become final meanwhile to it.
    void DeliverReady();

    static constexpr unsigned kFirstPlacers = 4;
    static constexpr unsigned kMaxPlacers = 8;
    static constexpr std::size_t kBatch = 64;
    static constexpr std::size_t kInFlight = 256;

    Deliver deliver_;
    std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable roomLeft_;
    std::deque<std::unique_ptr<Job>> jobs_; // in the order handed on, until given on
    std::size_t toPlace_ = 0;               // jobs not yet taken by a placing thread
    unsigned idlePlacers_ = 0;              // placing threads waiting for work
    bool delivering_ = false;
    bool closed_ = false;
    std::exception_ptr failure_;
    std::vector<std::jthread> placers_; // last: joined before the rest goes
};

} // namespace corvane::batch
