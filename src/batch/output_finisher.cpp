/*
 * Keeps one line of jobs in the order handed on, and lets a job leave only from the front and only
 * once done, so a slow placement holds back the results behind it. Hand appends, and the placing
 * threads take the oldest untaken job. Whichever thread makes a job final then calls DeliverReady.
 * The line, its counter and its flags change under lock_, while file work and deliver_ run outside
 * it.
 */
#include "output_finisher.h"

#include <utility>

namespace corvane::batch {

OutputFinisher::~OutputFinisher() {
    try {
        Stop();
    } catch (...) {
    }
}

void OutputFinisher::Hand(const Member& member, JobResult result, convert::PendingOutputs outputs,
                          FileBudget::Share files) {
    auto job = std::make_unique<Job>(member, std::move(result), std::move(outputs));
    const bool place = !job->outputs.Empty();
    if (place) {
        job->files = std::move(files);
    } else {
        files.Return();
    }
    // With no outputs the result is final at once, but it still waits its turn in the line.
    job->done = !place;
    {
        std::unique_lock lock(lock_);
        roomLeft_.wait(lock, [this] { return jobs_.size() < kInFlight; });
        jobs_.push_back(std::move(job));
        if (place) {
            ++toPlace_;
            // The threads start with the first job that has outputs, so a run that writes nothing
            // starts none.
            if (placers_.empty()) {
                for (unsigned t = 0; t < kPlacers; ++t) placers_.emplace_back([this] { Place(); });
            }
        }
    }
    if (place) {
        work_.notify_one();
    }
    DeliverReady();
}

void OutputFinisher::Close() {
    Stop();
    // The placing threads are joined by now, so nothing else can set failure_.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void OutputFinisher::Stop() {
    {
        std::lock_guard lock(lock_);
        closed_ = true;
    }
    work_.notify_all();
    placers_.clear(); // joined
    DeliverReady();
}

void OutputFinisher::Place() {
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(lock_);
            work_.wait(lock, [this] { return closed_ || toPlace_ > 0; });
            // Tests the count and not closed_, so jobs still waiting at the close are placed
            // before the threads end.
            if (toPlace_ == 0) return;
            for (auto& held : jobs_) {
                if (!held->done && !held->taken) {
                    job = held.get();
                    break;
                }
            }
            job->taken = true;
            --toPlace_;
        }
        job->outputs.Place(job->result.report);
        job->files.Return();
        {
            std::lock_guard lock(lock_);
            job->done = true;
        }
        try {
            DeliverReady();
        } catch (...) {
            std::lock_guard lock(lock_);
            if (!failure_) failure_ = std::current_exception();
        }
    }
}

void OutputFinisher::DeliverReady() {
    std::unique_lock lock(lock_);
    // The delivering thread looks at the front again under the lock after each call, so a job
    // marked done meanwhile is not missed.
    if (delivering_) return;
    delivering_ = true;
    while (!jobs_.empty() && jobs_.front()->done) {
        std::unique_ptr<Job> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        roomLeft_.notify_one();
        try {
            deliver_(job->member, job->result);
        } catch (...) {
            lock.lock();
            // Cleared before the exception leaves, or no thread could deliver again.
            delivering_ = false;
            throw;
        }
        job.reset();
        lock.lock();
    }
    delivering_ = false;
}

} // namespace corvane::batch
