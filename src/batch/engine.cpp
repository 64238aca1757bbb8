#include "batch/engine.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include "convert/wave_writer.h"
#include "platform/file.h"
#include "platform/path.h"

namespace corvane::batch {

namespace {

#ifdef _WIN32
// Windows file systems ignore the case of names: outputs whose paths differ
// only in case are one file.
struct OutputPathOrder {
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
        return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    }
};
#else
using OutputPathOrder = std::less<std::filesystem::path>;
#endif

// The output path that decides which candidates collide.
std::filesystem::path OutputPath(const Candidate& candidate, const convert::ConversionSettings& settings) {
    return (candidate.outputFolder / convert::OutputFileName(candidate.fileName, settings)).lexically_normal();
}

// A 64-bit hash of an output path, equal for paths that are one output
// (OutputPathOrder finds neither before the other).
std::uint64_t OutputHash(const std::filesystem::path& output) {
    // FNV-1a over the path's code units, then a final mix.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto add = [&hash](std::uint64_t unit) {
        hash ^= unit;
        hash *= 0x100000001b3ULL;
    };
#ifdef _WIN32
    // Folded to upper case as the invariant locale does it, the way the
    // file system's comparison of names folds them.
    const std::wstring& native = output.native();
    std::wstring folded(native.size(), L'\0');
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, native.c_str(),
                                       static_cast<int>(native.size()), folded.data(),
                                       static_cast<int>(folded.size()), nullptr, nullptr, 0);
    folded.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (length <= 0) folded = native;
    for (const wchar_t unit : folded) add(static_cast<std::uint16_t>(unit));
#else
    for (const char unit : output.native()) add(static_cast<unsigned char>(unit));
#endif
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

// One candidate in a chain: its place in run order, and the place of the
// member before it + 1 (0 for the first).
struct Member {
    std::size_t index = 0;
    Candidate candidate;
    std::size_t sameOutputAs = 0;
};

// Candidates that write the same output path, in run order. A chain is
// handled by one thread, at the place of its last member, which is where a
// sequential run would write its kept output.
using Chain = std::vector<Member>;

// One file under two paths (a linked folder, a list that names it twice).
bool SameFile(const Candidate& a, const Candidate& b) {
    const auto identity = platform::IdentityOf(a.sourcePath);
    return identity && identity == platform::IdentityOf(b.sourcePath);
}

bool IsUpToDate(const Candidate& candidate, const convert::ConversionSettings& settings) {
    return candidate.accessError == 0 && candidate.regularFile &&
           convert::OutputIsUpToDate(candidate.sourcePath,
                                     candidate.outputFolder / convert::OutputFileName(candidate.fileName, settings));
}

// Converts chains, on any number of threads at once.
class ChainRunner {
public:
    ChainRunner(const convert::ConversionSettings& settings, const std::atomic<bool>& stopRequested,
                const StreamCallbacks& callbacks)
        : settings_(settings), stopRequested_(stopRequested), callbacks_(callbacks) {}

    // Tries the chain from its last member back: the first that converts is
    // kept, the ones before it fail for it (or share its result). A stop
    // leaves the members not yet tried unstarted.
    void Run(const Chain& chain) {
        const Member* kept = nullptr;
        JobResult keptResult;
        for (auto member = chain.rbegin(); member != chain.rend(); ++member) {
            JobResult result;
            result.sameOutputAs = member->sameOutputAs;
            if (kept != nullptr) {
                // A later candidate's output stands in this one's place:
                // a loss, unless both are one recording reached two ways.
                result.started = true;
                if (SameFile(member->candidate, kept->candidate)) {
                    result.report = keptResult.report;
                    result.report.reason = "the same recording as " + platform::PathToUtf8(kept->candidate.sourcePath);
                } else {
                    result.replacedBy = kept->index + 1;
                    result.report.outcome = convert::ConvertOutcome::Failed;
                    result.report.reason = SameOutputReason(kept->candidate);
                }
                Finish(*member, result);
                continue;
            }
            if (stopRequested_.load(std::memory_order_relaxed)) {
                notStarted_ += static_cast<std::size_t>(chain.rend() - member);
                return;
            }
            result.started = true;
            if (callbacks_.started) {
                std::lock_guard lock(reportLock_);
                callbacks_.started(member->index, member->candidate);
            }
            // An update asks only the candidate a full run would keep (the
            // chain's last): when its output is up to date, it stands for
            // the chain as a converted one would. Once it has failed, the
            // output may have come from any member, so the ones before it
            // are converted, never skipped.
            if (settings_.update && member == chain.rbegin() && IsUpToDate(member->candidate, settings_)) {
                result.report.outcome = convert::ConvertOutcome::UpToDate;
                kept = &*member;
            } else {
                PrepareFolder(member->candidate.outputFolder);
                result.report = ConvertCandidate(member->candidate, settings_);
                if (result.report.outcome == convert::ConvertOutcome::Converted) kept = &*member;
            }
            if (kept == &*member) keptResult = result;
            Finish(*member, result);
        }
    }

    // Members of chains that were never tried because of a stop.
    void NotStarted(std::size_t members) { notStarted_ += members; }
    std::size_t NotStartedCount() const { return notStarted_.load(); }

    // Reports progress of the feed, one call at a time with the others.
    void Found(std::size_t found, bool complete) {
        if (!callbacks_.found) return;
        std::lock_guard lock(reportLock_);
        callbacks_.found(found, complete);
    }

private:
    void Finish(const Member& member, const JobResult& result) {
        if (!callbacks_.finished) return;
        std::lock_guard lock(reportLock_);
        callbacks_.finished(member.index, member.candidate, result);
    }

    // Before the first output of this run goes into a folder, the temporary
    // files that killed runs left there are removed. A live writer (this
    // run's or another run's) holds the lock on its own, which keeps it.
    // Only the folders used last are remembered: one seen again after many
    // others is cleaned again, which finds nothing new to remove.
    void PrepareFolder(const std::filesystem::path& folder) {
        std::filesystem::path normal = folder.lexically_normal();
        {
            std::lock_guard lock(foldersLock_);
            if (std::find(preparedFolders_.begin(), preparedFolders_.end(), normal) != preparedFolders_.end()) return;
            if (preparedFolders_.size() == kPreparedFoldersKept) preparedFolders_.pop_front();
            preparedFolders_.push_back(std::move(normal));
        }
        convert::RemoveStaleTemporaryFiles(folder);
    }

    static constexpr std::size_t kPreparedFoldersKept = 64;

    const convert::ConversionSettings& settings_;
    const std::atomic<bool>& stopRequested_;
    const StreamCallbacks& callbacks_;
    std::mutex reportLock_;
    std::mutex foldersLock_;
    std::deque<std::filesystem::path> preparedFolders_;
    std::atomic<std::size_t> notStarted_{0};
};

// Hands chains to the runner: on the calling thread with one job, through a
// short queue to worker threads with more.
class ChainDispatcher {
public:
    ChainDispatcher(ChainRunner& runner, unsigned jobs) : runner_(runner) {
        if (jobs <= 1) return;
        workers_.reserve(jobs);
        for (unsigned t = 0; t < jobs; ++t) workers_.emplace_back([this] { Work(); });
    }
    ChainDispatcher(const ChainDispatcher&) = delete;
    ChainDispatcher& operator=(const ChainDispatcher&) = delete;
    ~ChainDispatcher() { Close(); }

    void Push(Chain chain) {
        if (workers_.empty()) {
            runner_.Run(chain);
            return;
        }
        std::unique_lock lock(lock_);
        roomLeft_.wait(lock, [this] { return queue_.size() < kQueueLength; });
        queue_.push_back(std::move(chain));
        lock.unlock();
        chainReady_.notify_one();
    }

    // Lets the workers finish what is queued, and waits for them.
    void Close() {
        {
            std::lock_guard lock(lock_);
            closed_ = true;
        }
        chainReady_.notify_all();
        workers_.clear();
    }

private:
    void Work() {
        for (;;) {
            std::unique_lock lock(lock_);
            chainReady_.wait(lock, [this] { return closed_ || !queue_.empty(); });
            if (queue_.empty()) return;
            Chain chain = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            roomLeft_.notify_one();
            runner_.Run(chain);
        }
    }

    static constexpr std::size_t kQueueLength = 64;

    ChainRunner& runner_;
    std::mutex lock_;
    std::condition_variable chainReady_;
    std::condition_variable roomLeft_;
    std::deque<Chain> queue_;
    bool closed_ = false;
    std::vector<std::jthread> workers_; // last: joined before the rest goes
};

// Puts candidates, given in run order, into chains, and hands each chain on
// once its last member is known to have come. Only candidates whose output
// hash is expected more than once are held; the others are chains of one.
class Chainer {
public:
    // With `counted` (the sorted output hashes of a counting read), only the
    // candidates counted are taken, each hash as often as it was counted.
    Chainer(const convert::ConversionSettings& settings, ChainDispatcher& dispatcher,
            std::optional<std::vector<std::uint64_t>> counted)
        : settings_(settings), dispatcher_(dispatcher), counted_(std::move(counted)) {
        if (counted_) taken_.assign(counted_->size(), false);
    }

    // `count` candidates to come share the output hash `hash` (without a
    // counting read).
    void Expect(std::uint64_t hash, std::size_t count) { groups_[hash].remaining += count; }

    // False when the candidate is not taken: the counting read did not give
    // it (it appeared in between).
    bool Add(std::size_t index, const Candidate& candidate) {
        std::filesystem::path output = OutputPath(candidate, settings_);
        const std::uint64_t hash = OutputHash(output);
        std::size_t expected = 0;
        if (counted_) {
            const auto [first, last] = std::equal_range(counted_->begin(), counted_->end(), hash);
            auto slot = static_cast<std::size_t>(first - counted_->begin());
            const auto end = static_cast<std::size_t>(last - counted_->begin());
            while (slot < end && taken_[slot]) ++slot;
            if (slot == end) return false;
            taken_[slot] = true;
            expected = end - static_cast<std::size_t>(first - counted_->begin());
        }
        auto group = groups_.find(hash);
        if (group == groups_.end() && expected > 1) group = groups_.emplace(hash, Group{expected, {}}).first;
        if (group == groups_.end()) {
            dispatcher_.Push(Chain{Member{index, candidate, 0}});
            return true;
        }
        Chain& chain = group->second.chains[std::move(output)];
        const std::size_t before = chain.empty() ? 0 : chain.back().index + 1;
        chain.push_back(Member{index, candidate, before});
        if (group->second.remaining > 0 && --group->second.remaining > 0) return true;
        auto chains = std::move(group->second.chains);
        groups_.erase(group);
        PushInOrder(chains);
        return true;
    }

    // Hands on the chains still open (their last members never came).
    void Flush() {
        ChainsByPath open;
        for (auto& [hash, group] : groups_) {
            for (auto& [output, chain] : group.chains) open.emplace(output, std::move(chain));
        }
        groups_.clear();
        PushInOrder(open);
    }

private:
    using ChainsByPath = std::map<std::filesystem::path, Chain, OutputPathOrder>;
    struct Group {
        std::size_t remaining = 0;
        ChainsByPath chains;
    };

    // In the order of their last members.
    void PushInOrder(ChainsByPath& chains) {
        std::vector<Chain*> ordered;
        for (auto& [output, chain] : chains) {
            if (!chain.empty()) ordered.push_back(&chain);
        }
        std::sort(ordered.begin(), ordered.end(), [](const Chain* a, const Chain* b) { return a->back().index < b->back().index; });
        for (Chain* chain : ordered) dispatcher_.Push(std::move(*chain));
    }

    const convert::ConversionSettings& settings_;
    ChainDispatcher& dispatcher_;
    std::optional<std::vector<std::uint64_t>> counted_;
    std::vector<bool> taken_;
    std::unordered_map<std::uint64_t, Group> groups_;
};

// The output hashes that occur more than once among the sorted `hashes`,
// with their counts.
std::vector<std::pair<std::uint64_t, std::size_t>> RepeatedHashes(const std::vector<std::uint64_t>& hashes) {
    std::vector<std::pair<std::uint64_t, std::size_t>> repeated;
    for (std::size_t i = 0; i < hashes.size();) {
        std::size_t j = i + 1;
        while (j < hashes.size() && hashes[j] == hashes[i]) ++j;
        if (j - i > 1) repeated.emplace_back(hashes[i], j - i);
        i = j;
    }
    return repeated;
}

} // namespace

convert::ConvertReport ConvertCandidate(const Candidate& candidate, const convert::ConversionSettings& settings) {
    if (candidate.accessError != 0) {
        return {convert::ConvertOutcome::Failed, "cannot open: " + platform::ErrorText(candidate.accessError)};
    }
    if (!candidate.regularFile) return {convert::ConvertOutcome::NotARecording, "not a regular file"};
    return convert::ConvertRecording(candidate.sourcePath, candidate.fileName, candidate.outputFolder, settings);
}

std::string SameOutputReason(const Candidate& kept) {
    return "same output as " + platform::PathToUtf8(kept.sourcePath) + ": only the last is kept (use --mirror to keep both)";
}

StreamTotals ConvertStream(const CandidateFeed& feed, OutputScope scope, const convert::ConversionSettings& settings,
                           unsigned jobs, const std::atomic<bool>& stopRequested, const StreamCallbacks& callbacks) {
    StreamTotals totals;
    ChainRunner runner(settings, stopRequested, callbacks);

    // A flat run first counts its output paths, and then takes only what it
    // counted: a file that appears between the reads is left for the next
    // run, as one that appears after a walk is.
    std::optional<std::vector<std::uint64_t>> counted;
    std::size_t countedSize = 0;
    if (scope == OutputScope::Run) {
        std::vector<std::uint64_t> hashes;
        FeedSink counting;
        counting.counting = true;
        counting.visit = [&](const Candidate& candidate) {
            hashes.push_back(OutputHash(OutputPath(candidate, settings)));
            runner.Found(hashes.size(), false);
        };
        totals.feed = feed(counting);
        if (!totals.feed) return totals;
        countedSize = hashes.size();
        if (stopRequested.load()) {
            // Nothing converted yet: everything found is left unstarted.
            totals.found = totals.notStarted = countedSize;
            totals.feedCut = true;
            return totals;
        }
        std::sort(hashes.begin(), hashes.end());
        counted = std::move(hashes);
        runner.Found(countedSize, true);
    }

    {
        ChainDispatcher dispatcher(runner, jobs);
        Chainer chainer(settings, dispatcher, std::move(counted));

        FeedSink converting;
        converting.visit = [&](const Candidate& candidate) {
            if (!chainer.Add(totals.found, candidate)) return;
            ++totals.found;
            if (scope == OutputScope::Folder) runner.Found(totals.found, false);
        };
        if (scope == OutputScope::Folder) {
            converting.folderListed = [&](std::span<const Candidate> candidates) {
                std::vector<std::uint64_t> hashes;
                hashes.reserve(candidates.size());
                for (const Candidate& candidate : candidates) hashes.push_back(OutputHash(OutputPath(candidate, settings)));
                std::sort(hashes.begin(), hashes.end());
                for (const auto& [hash, count] : RepeatedHashes(hashes)) chainer.Expect(hash, count);
            };
        }
        totals.feed = feed(converting);
        totals.feedCut = stopRequested.load();
        chainer.Flush();
        dispatcher.Close();
    }
    runner.Found(std::max(totals.found, countedSize), true);
    totals.notStarted = runner.NotStartedCount();
    // Those counted that a stopped converting read did not reach are not
    // started either (without a stop, they have gone in between).
    if (totals.feedCut && countedSize > totals.found) totals.notStarted += countedSize - totals.found;
    return totals;
}

StreamTotals ConvertFolder(const std::filesystem::path& source, const std::filesystem::path& target,
                           const convert::ConversionSettings& settings, unsigned jobs,
                           const std::atomic<bool>& stopRequested, const StreamCallbacks& callbacks,
                           const std::function<void(const std::filesystem::path&, const std::string&)>& unlisted) {
    // Mirrored outputs of two folders never meet; flat ones all go to one.
    const OutputScope scope = settings.mirrorSubfolders ? OutputScope::Folder : OutputScope::Run;
    // A folder that cannot be listed is named once, by the first read that
    // meets it: its files are not counted, so the converting read leaves
    // them out even when it can list them.
    std::set<std::filesystem::path> named;
    const auto walk = [&](const FeedSink& sink) {
        const auto unlistedOnce = [&](const std::filesystem::path& folder, const std::string& reason) {
            if (named.insert(folder).second && unlisted) unlisted(folder, reason);
        };
        return VisitCandidates(source, target, settings.mirrorSubfolders, stopRequested, sink.visit, unlistedOnce,
                               sink.folderListed);
    };
    return ConvertStream(walk, scope, settings, jobs, stopRequested, callbacks);
}

std::vector<JobResult> ConvertAll(const std::vector<Candidate>& candidates, const convert::ConversionSettings& settings,
                                  unsigned jobs, const std::atomic<bool>& stopRequested,
                                  const EngineCallbacks& callbacks) {
    std::vector<JobResult> results(candidates.size());
    StreamCallbacks streamCallbacks;
    if (callbacks.started) {
        streamCallbacks.started = [&](std::size_t index, const Candidate&) { callbacks.started(index); };
    }
    streamCallbacks.finished = [&](std::size_t index, const Candidate&, const JobResult& result) {
        results[index] = result;
        if (callbacks.finished) callbacks.finished(index, results[index]);
    };
    const auto list = [&](const FeedSink& sink) {
        for (const Candidate& candidate : candidates) sink.visit(candidate);
        return convert::Status{};
    };
    const auto threads = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(jobs, candidates.size())));
    ConvertStream(list, OutputScope::Run, settings, threads, stopRequested, streamCallbacks);
    return results;
}

} // namespace corvane::batch
