#include "output_finisher.h"

#include <algorithm>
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
    job->done = !place;
    {
        std::unique_lock lock(lock_);
        roomLeft_.wait(lock, [this] { return jobs_.size() < kInFlight; });
        jobs_.push_back(std::move(job));
        if (place) {
            ++toPlace_;
            // One more placing thread when every one is busy and results
            // wait: the device is slower than the jobs.
            if (placers_.empty()) {
                for (unsigned t = 0; t < kFirstPlacers; ++t) placers_.emplace_back([this] { Place(); });
            } else if (!closed_ && idlePlacers_ == 0 && placers_.size() < kMaxPlacers) {
                placers_.emplace_back([this] { Place(); });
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
    std::vector<Job*> batch;
    batch.reserve(kBatch);
    for (;;) {
        batch.clear();
        {
            std::unique_lock lock(lock_);
            ++idlePlacers_;
            work_.wait(lock, [this] { return closed_ || toPlace_ > 0; });
            --idlePlacers_;
            if (toPlace_ == 0) return;
            // A share of what waits, the rest left to the idle placing
            // threads: syncs on several threads keep the device's queue
            // full where one batch on one thread would wait in turn.
            const std::size_t share = std::min(kBatch, (toPlace_ + idlePlacers_) / (idlePlacers_ + 1));
            for (auto& held : jobs_) {
                if (batch.size() == share || toPlace_ == 0) break;
                if (!held->done && !held->taken) {
                    held->taken = true;
                    --toPlace_;
                    batch.push_back(held.get());
                }
            }
        }
        // Results waiting: the device is slower than the jobs. Their outputs
        // are made whole on it together, with one sync of their file system
        // rather than one a file, before each takes its name.
        if (batch.size() > 1) {
            std::vector<convert::PendingOutputs*> outputs;
            outputs.reserve(batch.size());
            for (Job* job : batch) outputs.push_back(&job->outputs);
            convert::PendingOutputs::SyncTogether(outputs);
        }
        for (Job* job : batch) {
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
