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
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include "convert/wave_writer.h"
#include "file_budget.h"
#include "platform/file.h"
#include "platform/open_files.h"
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

using OutputSet = std::set<std::filesystem::path, OutputPathOrder>;

// The key of an output path in the collision rule.
std::filesystem::path OutputKey(const std::filesystem::path& path) { return path.lexically_normal(); }

// The output path of the recording as a whole: what a run counts it by.
std::filesystem::path OutputPath(const Candidate& candidate, const convert::ConversionSettings& settings) {
    return OutputKey(candidate.outputFolder / convert::OutputFileName(candidate.fileName, settings));
}

// Every output path a candidate may write: with split channels, whether a
// recording is split is known only from its header, so its own name and
// both channel names count.
std::vector<std::filesystem::path> PossibleOutputs(const Candidate& candidate,
                                                   const convert::ConversionSettings& settings) {
    std::vector<std::filesystem::path> outputs;
    for (const auto& name : convert::PossibleOutputFileNames(candidate.fileName, settings)) {
        outputs.push_back(OutputKey(candidate.outputFolder / name));
    }
    return outputs;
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

std::vector<std::uint64_t> PossibleOutputHashes(const Candidate& candidate,
                                                const convert::ConversionSettings& settings) {
    std::vector<std::uint64_t> hashes;
    for (const auto& output : PossibleOutputs(candidate, settings)) hashes.push_back(OutputHash(output));
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

// The files one conversion holds open at most: its recording and its
// outputs while it converts; its outputs and the file at an output path,
// read to see that it is no recording, while they are put in place.
std::size_t FilesPerConversion(const convert::ConversionSettings& settings) {
    return 1 + (settings.splitChannels ? 2 : 1);
}

// How many conversions the run's files allow at once (at least one).
std::size_t MostAtOnce(const convert::ConversionSettings& settings, const FileBudget& files) {
    if (!files.Limited()) return std::numeric_limits<std::size_t>::max();
    return std::max<std::size_t>(1, files.Total() / FilesPerConversion(settings));
}

// The files a run may hold open: those the process can still open, less a
// few left to the feed (its folder listing or list file) and the front end.
std::optional<std::size_t> FilesForRun() {
    constexpr std::size_t kLeftToOthers = 4;
    const auto free = platform::FreeFileSlots();
    if (!free) return std::nullopt;
    return *free > kLeftToOthers ? *free - kLeftToOthers : 0;
}

// One candidate in a chain: its place in run order, and the place of the
// member before it + 1 (0 for the first).
struct Member {
    std::size_t index = 0;
    Candidate candidate;
    std::size_t sameOutputAs = 0;
};

// Candidates that may write a common output path, in run order: any shared
// name joins two candidates, and so does a third one that shares a name with
// either. A chain is handled by one thread, at the place of its last member,
// which is where a sequential run would write its kept output.
using Chain = std::vector<Member>;

// One file under two paths (a linked folder, a list that names it twice).
bool SameFile(const Candidate& a, const Candidate& b) {
    const auto identity = platform::IdentityOf(a.sourcePath);
    return identity && identity == platform::IdentityOf(b.sourcePath);
}

// The output paths a chain member writes when it converts, read before it
// is tried: its header is read, as split outputs depend on the recording's
// channels, and a file that is no recording (or a damaged one, refused
// before it has outputs) writes nothing: it never loses an output to
// another, and is tried for its own result.
std::vector<std::filesystem::path> ExpectedOutputs(const Candidate& candidate,
                                                   const convert::ConversionSettings& settings) {
    std::vector<std::filesystem::path> outputs;
    if (candidate.accessError != 0 || !candidate.regularFile) return outputs;
    const auto channels = convert::RecordingChannels(candidate.sourcePath);
    if (!channels) return outputs;
    for (const auto& name : convert::OutputFileNames(candidate.fileName, settings, *channels)) {
        outputs.push_back(OutputKey(candidate.outputFolder / name));
    }
    return outputs;
}

// Whether a chain member with no expected outputs may still have written
// one in an earlier run: only a file that cannot be told to be no recording
// now (one that cannot be read) may have.
bool MayHaveWritten(const Candidate& candidate) {
    if (candidate.accessError != 0) return true;
    return candidate.regularFile && convert::MayBeRecording(candidate.sourcePath);
}

std::optional<std::vector<std::filesystem::path>> UpToDateOutputs(const Candidate& candidate,
                                                                  const convert::ConversionSettings& settings) {
    if (candidate.accessError != 0 || !candidate.regularFile) return std::nullopt;
    return convert::UpToDateOutputs(candidate.sourcePath, candidate.outputFolder, candidate.fileName, settings);
}

// Puts the outputs of finished conversions in place on a few threads of its
// own while the jobs go on decoding, and gives every result on, in the
// order the results were handed to it. Waiting on the storage device for
// one file at a time would leave the decoder idle, and several syncs under
// way at once let the file system commit them together. At most
// kInFlight results are held (each with its open outputs and the share of
// the run's files that covers them, given back once they are in place); a
// job handing on one more waits for room.
class OutputFinisher {
public:
    using Deliver = std::function<void(std::size_t index, const Candidate&, const JobResult&)>;

    explicit OutputFinisher(Deliver deliver) : deliver_(std::move(deliver)) {}
    OutputFinisher(const OutputFinisher&) = delete;
    OutputFinisher& operator=(const OutputFinisher&) = delete;
    // Places what is held and gives it on, then ends its threads (a run
    // left by an exception: what giving on raises then is dropped).
    ~OutputFinisher() {
        try {
            Stop();
        } catch (...) {
        }
    }

    // The result of candidate `index`, final once `outputs` (empty: final
    // now) are in place; `files` covers them until then.
    void Hand(std::size_t index, const Candidate& candidate, JobResult result, convert::PendingOutputs outputs,
              FileBudget::Share files = {}) {
        auto job = std::make_unique<Job>(index, candidate, std::move(result), std::move(outputs));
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

    // Waits until every result handed on is final and given on; raises
    // what giving one on raised on a placing thread.
    void Close() {
        Stop();
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    struct Job {
        Job(std::size_t i, const Candidate& c, JobResult r, convert::PendingOutputs o)
            : index(i), candidate(c), result(std::move(r)), outputs(std::move(o)) {}
        std::size_t index;
        Candidate candidate;
        JobResult result;
        convert::PendingOutputs outputs;
        FileBudget::Share files; // the run's files that the outputs hold
        bool taken = false; // a placing thread has it
        bool done = false;  // final, to be given on
    };

    void Stop() {
        {
            std::lock_guard lock(lock_);
            closed_ = true;
        }
        work_.notify_all();
        placers_.clear(); // joined
        DeliverReady();
    }

    void Place() {
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock lock(lock_);
                work_.wait(lock, [this] { return closed_ || toPlace_ > 0; });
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

    // Gives on the final results at the head of the line, on one thread at
    // a time; the others leave the ones that become final meanwhile to it.
    void DeliverReady() {
        std::unique_lock lock(lock_);
        if (delivering_) return;
        delivering_ = true;
        while (!jobs_.empty() && jobs_.front()->done) {
            std::unique_ptr<Job> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            roomLeft_.notify_one();
            try {
                deliver_(job->index, job->candidate, job->result);
            } catch (...) {
                lock.lock();
                delivering_ = false;
                throw;
            }
            job.reset();
            lock.lock();
        }
        delivering_ = false;
    }

    static constexpr unsigned kPlacers = 4;
    static constexpr std::size_t kInFlight = 32;

    Deliver deliver_;
    std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable roomLeft_;
    std::deque<std::unique_ptr<Job>> jobs_; // in the order handed on, until given on
    std::size_t toPlace_ = 0;               // jobs not yet taken by a placing thread
    bool delivering_ = false;
    bool closed_ = false;
    std::exception_ptr failure_;
    std::vector<std::jthread> placers_; // last: joined before the rest goes
};

// Converts chains, on any number of threads at once.
class ChainRunner {
public:
    ChainRunner(const convert::ConversionSettings& settings, const std::atomic<bool>& stopRequested,
                const StreamCallbacks& callbacks, FileBudget& files)
        : settings_(settings), stopRequested_(stopRequested), callbacks_(callbacks), files_(files),
          finisher_([this](std::size_t index, const Candidate& candidate, const JobResult& result) {
              if (!callbacks_.finished) return;
              std::lock_guard lock(reportLock_);
              callbacks_.finished(index, candidate, result);
          }) {}

    // Tries the chain from its last member back: the first that converts is
    // kept, the ones before it whose every output a later one keeps fail for
    // it (or share its result). A stop leaves the members not yet tried
    // unstarted.
    void Run(const Chain& chain) { Run(chain, files_.Take(FilesPerConversion(settings_))); }

    // Run with the run's files for one conversion at a time taken.
    void Run(const Chain& chain, FileBudget::Share files) {
        const bool alone = chain.size() == 1;
        std::vector<JobResult> results(chain.size());
        // The output paths put in place by the chain's later members
        // (converted or up to date), each with the member that keeps it.
        std::map<std::filesystem::path, std::size_t, OutputPathOrder> keptBy;
        // The paths the later members may have written in an earlier run.
        OutputSet laterPossible;
        for (std::size_t position = chain.size(); position-- > 0;) {
            const Member& member = chain[position];
            JobResult& result = results[position];
            result.sameOutputAs = member.sameOutputAs;
            const auto expected = alone ? std::vector<std::filesystem::path>{} : ExpectedOutputs(member.candidate, settings_);
            const auto possible = alone || (expected.empty() && !MayHaveWritten(member.candidate))
                                      ? std::vector<std::filesystem::path>{}
                                      : PossibleOutputs(member.candidate, settings_);
            std::optional<std::size_t> kept;
            bool allKept = !expected.empty();
            for (const auto& output : expected) {
                const auto it = keptBy.find(output);
                if (it == keptBy.end()) {
                    allKept = false;
                } else if (!kept) {
                    kept = it->second;
                }
            }
            const bool shared = std::any_of(possible.begin(), possible.end(),
                                            [&](const auto& output) { return laterPossible.contains(output); });
            laterPossible.insert(possible.begin(), possible.end());
            if (allKept) {
                // Later candidates' outputs stand in all of this one's
                // places: a loss, unless both are one recording reached two
                // ways.
                const Member& keeper = chain[*kept];
                result.started = true;
                if (SameFile(member.candidate, keeper.candidate)) {
                    result.report = results[*kept].report;
                    result.report.reason = "the same recording as " + platform::PathToUtf8(keeper.candidate.sourcePath);
                } else {
                    result.replacedBy = keeper.index + 1;
                    result.report.outcome = convert::ConvertOutcome::Failed;
                    result.report.reason = SameOutputReason(keeper.candidate, settings_.mirrorSubfolders);
                    result.report.failureReason = convert::FailureReason::SameOutput;
                }
                Finish(member, result);
                continue;
            }
            if (stopRequested_.load(std::memory_order_relaxed)) {
                notStarted_ += position + 1;
                return;
            }
            result.started = true;
            if (callbacks_.started) {
                std::lock_guard lock(reportLock_);
                callbacks_.started(member.index, member.candidate);
            }
            // Every output folder a run visits is swept, also where nothing
            // is written (an update that finds its outputs up to date).
            PrepareFolder(member.candidate.outputFolder);
            // An update asks only a candidate whose outputs no later one may
            // have written (without split channels: the chain's last, the
            // one a full run keeps). When they are up to date it stands for
            // the chain as a converted one would. Once a later one has
            // failed, the output may have come from any member, so the ones
            // before it are converted, never skipped.
            std::optional<std::vector<std::filesystem::path>> upToDate;
            if (settings_.update && !shared) upToDate = UpToDateOutputs(member.candidate, settings_);
            if (upToDate) {
                result.report.outcome = convert::ConvertOutcome::UpToDate;
                result.report.reason.clear();
                result.report.outputs = std::move(*upToDate);
            } else {
                // An output a later candidate keeps is left to it, as
                // converting one by one in list order would leave it.
                const auto leaveAlone = [&](const std::filesystem::path& output) {
                    return keptBy.contains(OutputKey(output));
                };
                if (alone) {
                    // Nothing later in the chain needs to know how this one
                    // ends: its outputs are put in place by the finisher
                    // while the job goes on.
                    convert::PendingOutputs outputs;
                    result.report = ConvertCandidate(member.candidate, settings_, {}, &outputs);
                    finisher_.Hand(member.index, member.candidate, std::move(result), std::move(outputs),
                                   std::move(files));
                    continue;
                }
                result.report = keptBy.empty() ? ConvertCandidate(member.candidate, settings_)
                                               : ConvertCandidate(member.candidate, settings_, leaveAlone);
                if (result.report.outcome == convert::ConvertOutcome::Converted && kept) {
                    // Said on success: which output is another's.
                    for (const auto& output : expected) {
                        const auto it = keptBy.find(output);
                        if (it == keptBy.end()) continue;
                        if (!result.report.reason.empty()) result.report.reason += "; ";
                        result.report.reason += platform::PathToUtf8(output) + " is kept from " +
                                                platform::PathToUtf8(chain[it->second].candidate.sourcePath) +
                                                ", which has the same output name";
                    }
                }
            }
            if (result.report.outcome == convert::ConvertOutcome::Converted ||
                result.report.outcome == convert::ConvertOutcome::UpToDate) {
                for (const auto& output : result.report.outputs) keptBy.try_emplace(OutputKey(output), position);
            }
            Finish(member, result);
        }
    }

    // Converts chains of one candidate each, in their order, those next to
    // each other of about one length together (ConvertTogether). A long
    // recording goes alone: the lanes would soon be empty but for it, and a
    // short one beside it would wait for it to end (and be under way when a
    // stop comes).
    void RunGroup(std::span<const Chain> chains) {
        std::vector<std::uintmax_t> sizes;
        for (const Chain& chain : chains) {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(chain.front().candidate.sourcePath, error);
            sizes.push_back(error ? 0 : size);
        }
        // About one length: the largest at most twice the smallest, give or
        // take a minute of speech; and no more than the run's files allow.
        constexpr std::uintmax_t kSlack = 64 * 1024;
        const std::size_t mostTogether = MostAtOnce(settings_, files_);
        for (std::size_t first = 0; first < chains.size();) {
            std::uintmax_t least = sizes[first], most = sizes[first];
            std::size_t end = first + 1;
            for (; end < chains.size() && end - first < mostTogether; ++end) {
                const std::uintmax_t nextLeast = std::min(least, sizes[end]), nextMost = std::max(most, sizes[end]);
                if (nextMost > 2 * nextLeast + kSlack) break;
                least = nextLeast;
                most = nextMost;
            }
            ConvertTogether(chains.subspan(first, end - first));
            first = end;
        }
    }

    // Waits until every result is final and given on.
    void Close() { finisher_.Close(); }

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
    // Converts chains of one candidate each together, as one group whose
    // G.729A audio decodes side by side (convert::ConvertRecordingGroup):
    // each result is the one Run gives the chain, and they are given on in
    // the chains' order. A stop starts none of those not yet started.
    void ConvertTogether(std::span<const Chain> chains) {
        if (chains.size() == 1) {
            Run(chains.front());
            return;
        }
        struct Entry {
            const Member* member = nullptr;
            JobResult result;
            convert::PendingOutputs outputs;
            bool convert = false;
        };
        const std::size_t perConversion = FilesPerConversion(settings_);
        FileBudget::Share files = files_.Take(perConversion * chains.size());
        std::vector<Entry> entries;
        entries.reserve(chains.size());
        for (const Chain& chain : chains) {
            if (stopRequested_.load(std::memory_order_relaxed)) {
                notStarted_ += chains.size() - entries.size();
                break;
            }
            Entry& entry = entries.emplace_back();
            entry.member = &chain.front();
            const Candidate& candidate = entry.member->candidate;
            entry.result.sameOutputAs = entry.member->sameOutputAs;
            entry.result.started = true;
            if (callbacks_.started) {
                std::lock_guard lock(reportLock_);
                callbacks_.started(entry.member->index, candidate);
            }
            PrepareFolder(candidate.outputFolder);
            if (settings_.update) {
                if (auto upToDate = UpToDateOutputs(candidate, settings_)) {
                    entry.result.report.outcome = convert::ConvertOutcome::UpToDate;
                    entry.result.report.outputs = std::move(*upToDate);
                    continue;
                }
            }
            if (candidate.accessError != 0 || !candidate.regularFile) {
                entry.result.report = ConvertCandidate(candidate, settings_);
                continue;
            }
            entry.convert = true;
        }
        const convert::LeaveOutputAlone none;
        std::vector<convert::RecordingToConvert> recordings;
        recordings.reserve(entries.size());
        for (Entry& entry : entries) {
            if (!entry.convert) continue;
            const Candidate& candidate = entry.member->candidate;
            recordings.push_back({candidate.sourcePath, candidate.fileName, candidate.outputFolder, settings_, none,
                                  &entry.outputs});
        }
        std::vector<convert::ConvertReport> reports = convert::ConvertRecordingGroup(recordings);
        auto report = reports.begin();
        for (Entry& entry : entries) {
            if (entry.convert) entry.result.report = std::move(*report++);
            finisher_.Hand(entry.member->index, entry.member->candidate, std::move(entry.result),
                           std::move(entry.outputs), files.Split(perConversion));
        }
    }

    // A final result, given on in turn with those still being placed.
    void Finish(const Member& member, const JobResult& result) {
        finisher_.Hand(member.index, member.candidate, result, {});
    }

    // When this run first visits an output folder (to write there, to find
    // outputs up to date, or for a file it passes over), the temporary files
    // that killed runs left there are removed; a folder that is not there
    // stays so. A live writer (this run's or another run's) holds the lock
    // on its own, which keeps it. Only the folders used last are
    // remembered: one seen again after many others is cleaned again, which
    // finds nothing new to remove.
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
    FileBudget& files_;
    std::mutex reportLock_;
    std::mutex foldersLock_;
    std::deque<std::filesystem::path> preparedFolders_;
    std::atomic<std::size_t> notStarted_{0};
    OutputFinisher finisher_; // last: finishes before the rest goes
};

// Hands chains to the runner: on the calling thread with one job, through a
// short queue to worker threads with more. Chains of one candidate go to
// the runner in groups of up to kGroup, converted side by side: a worker
// takes along those waiting right behind the one it takes (never waiting
// for more); with one job, up to kGroup of them are held until the group is
// full, another chain comes or the run ends.
class ChainDispatcher {
public:
    ChainDispatcher(ChainRunner& runner, unsigned jobs) : runner_(runner) {
        if (jobs <= 1) return;
        workers_.reserve(jobs);
        for (unsigned t = 0; t < jobs; ++t) workers_.emplace_back([this] { Work(); });
    }
    ChainDispatcher(const ChainDispatcher&) = delete;
    ChainDispatcher& operator=(const ChainDispatcher&) = delete;
    // Chains still held are dropped (a run left by an exception).
    ~ChainDispatcher() { EndWorkers(); }

    void Push(Chain chain) {
        if (workers_.empty()) {
            if (chain.size() == 1) {
                held_.push_back(std::move(chain));
                if (held_.size() == kGroup) RunHeld();
                return;
            }
            RunHeld();
            runner_.Run(chain);
            return;
        }
        std::unique_lock lock(lock_);
        roomLeft_.wait(lock, [this] { return queue_.size() < kQueueLength; });
        queue_.push_back(std::move(chain));
        lock.unlock();
        chainReady_.notify_one();
    }

    // Lets the workers finish what is queued (with one job, converts what
    // is held), and waits for them.
    void Close() {
        RunHeld();
        EndWorkers();
    }

private:
    void RunHeld() {
        if (held_.empty()) return;
        std::vector<Chain> group = std::move(held_);
        held_.clear();
        runner_.RunGroup(group);
    }

    void EndWorkers() {
        {
            std::lock_guard lock(lock_);
            closed_ = true;
        }
        chainReady_.notify_all();
        workers_.clear();
    }

    void Work() {
        std::vector<Chain> group;
        group.reserve(kGroup);
        for (;;) {
            group.clear();
            std::unique_lock lock(lock_);
            chainReady_.wait(lock, [this] { return closed_ || !queue_.empty(); });
            if (queue_.empty()) return;
            group.push_back(std::move(queue_.front()));
            queue_.pop_front();
            if (group.front().size() == 1) {
                while (group.size() < kGroup && !queue_.empty() && queue_.front().size() == 1) {
                    group.push_back(std::move(queue_.front()));
                    queue_.pop_front();
                }
            }
            lock.unlock();
            roomLeft_.notify_all();
            runner_.RunGroup(group);
        }
    }

    static constexpr std::size_t kQueueLength = 64;
    // Four one-channel G.729A recordings fill the four lanes of a vector.
    static constexpr std::size_t kGroup = 4;

    ChainRunner& runner_;
    std::vector<Chain> held_; // with one job: chains of one not yet converted
    std::mutex lock_;
    std::condition_variable chainReady_;
    std::condition_variable roomLeft_;
    std::deque<Chain> queue_;
    bool closed_ = false;
    std::vector<std::jthread> workers_; // last: joined before the rest goes
};

// What a counting read found: the sorted hashes of the candidates' output
// paths (each candidate once), and the hashes of the output names that more
// than one candidate may write, with how many may write each.
struct CountedOutputs {
    std::vector<std::uint64_t> outputs;
    std::vector<std::pair<std::uint64_t, std::size_t>> repeated;
};

// Puts candidates, given in run order, into chains, and hands each chain on
// once its last member is known to have come. Only candidates with an
// output name expected more than once are held (grouped with every held
// candidate that shares one of its names); the others are chains of one.
class Chainer {
public:
    // With `counted` (a counting read), only the candidates counted are
    // taken, each output path as often as it was counted.
    Chainer(const convert::ConversionSettings& settings, ChainDispatcher& dispatcher,
            std::optional<CountedOutputs> counted)
        : settings_(settings), dispatcher_(dispatcher) {
        if (!counted) return;
        counted_ = std::move(counted->outputs);
        taken_.assign(counted_.size(), false);
        for (const auto& [hash, count] : counted->repeated) Expect(hash, count);
        counting_ = true;
    }

    // `count` candidates to come may write an output name of hash `hash`.
    void Expect(std::uint64_t hash, std::size_t count) { remaining_[hash] += count; }

    // False when the candidate is not taken: the counting read did not give
    // it (it appeared in between).
    bool Add(std::size_t index, const Candidate& candidate) {
        if (counting_) {
            const std::uint64_t hash = OutputHash(OutputPath(candidate, settings_));
            const auto [first, last] = std::equal_range(counted_.begin(), counted_.end(), hash);
            auto slot = static_cast<std::size_t>(first - counted_.begin());
            const auto end = static_cast<std::size_t>(last - counted_.begin());
            while (slot < end && taken_[slot]) ++slot;
            if (slot == end) return false;
            taken_[slot] = true;
        }
        std::vector<std::uint64_t> held;
        for (const std::uint64_t hash : PossibleOutputHashes(candidate, settings_)) {
            if (remaining_.contains(hash)) held.push_back(hash);
        }
        if (held.empty()) {
            dispatcher_.Push(Chain{Member{index, candidate, 0}});
            return true;
        }
        // The groups of the names it shares become one.
        std::shared_ptr<Group> group;
        for (const std::uint64_t hash : held) {
            const auto it = groupOf_.find(hash);
            if (it == groupOf_.end() || it->second == group) continue;
            if (!group) {
                group = it->second;
                continue;
            }
            std::shared_ptr<Group> other = it->second;
            if (other->members.size() > group->members.size()) std::swap(group, other);
            group->members.insert(group->members.end(), other->members.begin(), other->members.end());
            group->pending += other->pending;
            for (const std::uint64_t moved : other->hashes) {
                groupOf_[moved] = group;
                group->hashes.push_back(moved);
            }
        }
        if (!group) group = std::make_shared<Group>();
        for (const std::uint64_t hash : held) {
            const auto [it, inserted] = groupOf_.try_emplace(hash, group);
            if (!inserted) continue;
            group->hashes.push_back(hash);
            if (remaining_[hash] > 0) ++group->pending;
        }
        group->members.push_back(Member{index, candidate, 0});
        for (const std::uint64_t hash : held) {
            std::size_t& remaining = remaining_[hash];
            if (remaining > 0 && --remaining == 0) --group->pending;
        }
        if (group->pending == 0) {
            for (const std::uint64_t hash : group->hashes) {
                groupOf_.erase(hash);
                remaining_.erase(hash);
            }
            std::vector<Chain> chains = ChainsOf(std::move(group->members));
            PushInOrder(chains);
        }
        return true;
    }

    // Hands on the chains still open (their last members never came).
    void Flush() {
        std::vector<Chain> open;
        std::set<const Group*> done;
        for (auto& [hash, group] : groupOf_) {
            if (!done.insert(group.get()).second) continue;
            for (Chain& chain : ChainsOf(std::move(group->members))) open.push_back(std::move(chain));
        }
        groupOf_.clear();
        remaining_.clear();
        PushInOrder(open);
    }

private:
    struct Group {
        std::vector<Member> members;
        std::vector<std::uint64_t> hashes; // the held names' hashes
        std::size_t pending = 0;           // of those, the ones still expected
    };

    // The chains of a group's members: members that share an output path
    // (not only its hash) are in one chain, each in run order.
    std::vector<Chain> ChainsOf(std::vector<Member> members) const {
        std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.index < b.index; });
        std::vector<std::size_t> parent(members.size());
        for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
        const auto root = [&](std::size_t i) {
            while (parent[i] != i) i = parent[i] = parent[parent[i]];
            return i;
        };
        std::map<std::filesystem::path, std::size_t, OutputPathOrder> firstWriter;
        for (std::size_t i = 0; i < members.size(); ++i) {
            for (const auto& output : PossibleOutputs(members[i].candidate, settings_)) {
                const auto [it, inserted] = firstWriter.try_emplace(output, i);
                if (inserted) continue;
                const std::size_t a = root(i), b = root(it->second);
                parent[std::max(a, b)] = std::min(a, b);
            }
        }
        std::vector<Chain> chains;
        std::vector<std::size_t> chainOfRoot(members.size(), members.size());
        for (std::size_t i = 0; i < members.size(); ++i) {
            std::size_t& chain = chainOfRoot[root(i)];
            if (chain == members.size()) {
                chain = chains.size();
                chains.emplace_back();
            }
            Member& member = members[i];
            member.sameOutputAs = chains[chain].empty() ? 0 : chains[chain].back().index + 1;
            chains[chain].push_back(std::move(member));
        }
        return chains;
    }

    // In the order of their last members.
    void PushInOrder(std::vector<Chain>& chains) {
        std::sort(chains.begin(), chains.end(), [](const Chain& a, const Chain& b) { return a.back().index < b.back().index; });
        for (Chain& chain : chains) dispatcher_.Push(std::move(chain));
    }

    const convert::ConversionSettings& settings_;
    ChainDispatcher& dispatcher_;
    bool counting_ = false;
    std::vector<std::uint64_t> counted_;
    std::vector<bool> taken_;
    // Output names expected more than once: how many candidates that may
    // write them are still to come.
    std::unordered_map<std::uint64_t, std::size_t> remaining_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Group>> groupOf_;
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

convert::ConvertReport ConvertCandidate(const Candidate& candidate, const convert::ConversionSettings& settings,
                                        const convert::LeaveOutputAlone& leaveAlone, convert::PendingOutputs* pending) {
    if (candidate.accessError != 0) {
        return {convert::ConvertOutcome::Failed, "cannot open: " + platform::ErrorText(candidate.accessError),
                convert::FailureReason::SourceUnreadable};
    }
    if (!candidate.regularFile) {
        return {convert::ConvertOutcome::NotARecording, "not a regular file", convert::FailureReason::NotARecording};
    }
    return convert::ConvertRecording(candidate.sourcePath, candidate.fileName, candidate.outputFolder, settings,
                                     leaveAlone, pending);
}

std::string SameOutputReason(const Candidate& kept, bool mirrored) {
    // Outputs of one folder's recordings meet in a mirrored run too (a.wav
    // and a.WAV as FLAC, call.wav split beside call-1.wav): only a new name
    // keeps both there.
    return "same output as " + platform::PathToUtf8(kept.sourcePath) + ": only the last is kept (" +
           (mirrored ? "rename one of them" : "use --mirror") + " to keep both)";
}

StreamTotals ConvertStream(const CandidateFeed& feed, OutputScope scope, const convert::ConversionSettings& settings,
                           unsigned jobs, const std::atomic<bool>& stopRequested, const StreamCallbacks& callbacks) {
    StreamTotals totals;
    // The run keeps within the files the process may open: jobs beyond what
    // they allow could only wait.
    FileBudget files(FilesForRun());
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, MostAtOnce(settings, files)));
    ChainRunner runner(settings, stopRequested, callbacks, files);

    // A flat run first counts its output paths, and then takes only what it
    // counted: a file that appears between the reads is left for the next
    // run, as one that appears after a walk is.
    std::optional<CountedOutputs> counted;
    std::size_t countedSize = 0;
    if (scope == OutputScope::Run) {
        std::vector<std::uint64_t> hashes;
        // With split channels a candidate may write any of three names: the
        // names' hashes are counted apart (each candidate's once).
        std::vector<std::uint64_t> names;
        FeedSink counting;
        counting.counting = true;
        counting.visit = [&](const Candidate& candidate) {
            hashes.push_back(OutputHash(OutputPath(candidate, settings)));
            if (settings.splitChannels) {
                const auto possible = PossibleOutputHashes(candidate, settings);
                names.insert(names.end(), possible.begin(), possible.end());
            }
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
        counted.emplace();
        if (settings.splitChannels) {
            std::sort(names.begin(), names.end());
            counted->repeated = RepeatedHashes(names);
        } else {
            counted->repeated = RepeatedHashes(hashes);
        }
        counted->outputs = std::move(hashes);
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
                for (const Candidate& candidate : candidates) {
                    const auto possible = PossibleOutputHashes(candidate, settings);
                    hashes.insert(hashes.end(), possible.begin(), possible.end());
                }
                std::sort(hashes.begin(), hashes.end());
                for (const auto& [hash, count] : RepeatedHashes(hashes)) chainer.Expect(hash, count);
            };
        }
        totals.feed = feed(converting);
        totals.feedCut = stopRequested.load();
        chainer.Flush();
        dispatcher.Close();
        runner.Close();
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
