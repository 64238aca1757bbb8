#include "group_scheduler.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include "chain_resolver.h"
#include "convert/recording.h"

namespace corvane::batch {

GroupScheduler::GroupScheduler(ConversionRun& run, unsigned jobs) : run_(run) {
    if (jobs <= 1) return;
    workers_.reserve(jobs);
    for (unsigned t = 0; t < jobs; ++t) workers_.emplace_back([this] { Work(); });
}

void GroupScheduler::Push(Chain chain) {
    if (workers_.empty()) {
        if (chain.size() == 1) {
            waiting_.push_back(std::move(chain));
            if (waiting_.size() == kMostInGroup) RunWaiting();
            return;
        }
        // Singles gathered earlier run first, so chains keep the order in which they were pushed.
        RunWaiting();
        ResolveChain(run_, chain);
        return;
    }
    std::unique_lock lock(lock_);
    roomLeft_.wait(lock, [this] { return queue_.size() < kQueueLength; });
    queue_.push_back(std::move(chain));
    lock.unlock();
    chainReady_.notify_one();
}

void GroupScheduler::RunWaiting() {
    if (waiting_.empty()) return;
    std::vector<Chain> chains = std::move(waiting_);
    waiting_.clear();
    Run(chains);
}

void GroupScheduler::EndWorkers() {
    {
        std::lock_guard lock(lock_);
        closed_ = true;
    }
    chainReady_.notify_all();
    workers_.clear();
}

void GroupScheduler::Work() {
    std::vector<Chain> chains;
    chains.reserve(kMostInGroup);
    for (;;) {
        chains.clear();
        std::unique_lock lock(lock_);
        chainReady_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        // The wait also ends on closed_, so an empty queue here means closing; chains queued
        // before that are still run.
        if (queue_.empty()) return;
        chains.push_back(std::move(queue_.front()));
        queue_.pop_front();
        if (chains.front().size() == 1) {
            // Only singles at the front are taken; a longer chain ends the batch and stays queued
            // for the next free thread.
            while (chains.size() < kMostInGroup && !queue_.empty() && queue_.front().size() == 1) {
                chains.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        lock.unlock();
        roomLeft_.notify_all();
        Run(chains);
    }
}

void GroupScheduler::Run(std::span<const Chain> chains) {
    if (chains.front().size() > 1) {
        ResolveChain(run_, chains.front());
        return;
    }
    std::vector<std::uintmax_t> sizes;
    for (const Chain& chain : chains) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(chain.front().candidate.sourcePath, error);
        sizes.push_back(error ? 0 : size);
    }
    std::size_t first = 0;
    for (const std::size_t length : FormGroups(sizes, run_.MostAtOnce())) {
        ConvertGroup(run_, chains.subspan(first, length));
        first += length;
    }
}

std::vector<std::size_t> FormGroups(std::span<const std::uintmax_t> sizes, std::size_t mostTogether) {
    constexpr std::uintmax_t kSlack = 64 * 1024;
    std::vector<std::size_t> lengths;
    for (std::size_t first = 0; first < sizes.size();) {
        std::uintmax_t least = sizes[first], most = sizes[first];
        std::size_t end = first + 1;
        for (; end < sizes.size() && end - first < mostTogether; ++end) {
            const std::uintmax_t nextLeast = std::min(least, sizes[end]), nextMost = std::max(most, sizes[end]);
            // Sizes 100000 and 250000 may go together, since 250000 is within 2 * 100000 + 65536 =
            // 265536; a following 300000 starts a new group.
            if (nextMost > 2 * nextLeast + kSlack) break;
            least = nextLeast;
            most = nextMost;
        }
        lengths.push_back(end - first);
        first = end;
    }
    return lengths;
}

void ConvertGroup(ConversionRun& run, std::span<const Chain> group) {
    struct Entry {
        const Member* member = nullptr;
        JobResult result;
        convert::PendingOutputs outputs;
        bool convert = false;
    };
    const convert::ConversionSettings& settings = run.Settings();
    const std::size_t perConversion = run.Naming().FilesPerConversion();
    FileBudget::Share files = run.Files().Take(perConversion * group.size());
    std::vector<Entry> entries;
    entries.reserve(group.size());
    for (const Chain& chain : group) {
        Entry entry;
        entry.member = &chain.front();
        const ConversionRun::Begun begun = run.Begin(*entry.member, entry.result, true);
        if (begun == ConversionRun::Begun::Stopped) {
            run.NotStarted(group.size() - entries.size());
            break;
        }
        if (begun == ConversionRun::Begun::Convert) {
            if (auto report = UnreachableReport(entry.member->candidate)) {
                entry.result.report = std::move(*report);
            } else {
                entry.convert = true;
            }
        }
        entries.push_back(std::move(entry));
    }
    const convert::LeaveOutputAlone none;
    std::vector<convert::RecordingToConvert> recordings;
    recordings.reserve(entries.size());
    for (Entry& entry : entries) {
        if (!entry.convert) continue;
        const Candidate& candidate = entry.member->candidate;
        recordings.push_back({candidate.sourcePath, candidate.fileName, candidate.outputFolder, settings, none,
                              &entry.outputs, run.OutputFolderHeldNothing(candidate.outputFolder)});
    }
    std::vector<convert::ConvertReport> reports = convert::ConvertRecordingGroup(recordings);
    auto report = reports.begin();
    for (Entry& entry : entries) {
        if (entry.convert) entry.result.report = std::move(*report++);
        run.Hand(*entry.member, std::move(entry.result), std::move(entry.outputs), files.Split(perConversion));
    }
}

} // namespace corvane::batch
