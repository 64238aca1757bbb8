// What the threads of one run share: its settings and output naming, stop
// flag, callbacks and files, the finishing threads, and the one way a
// candidate's conversion begins.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "batch/run_types.h"
#include "chainer.h"
#include "convert/output_naming.h"
#include "engine_internals.h"
#include "file_budget.h"
#include "output_finisher.h"
#include "platform/folder_traits.h"

namespace corvane::batch {

// The files a run may hold open: those the process can still open, less a
// few left to the feed (its folder listing or list file) and the front end.
std::optional<std::size_t> FilesForRun();

// The report of a candidate that cannot be converted whatever its content
// (it cannot be reached, or it is no regular file); nullopt for the others.
std::optional<convert::ConvertReport> UnreachableReport(const Candidate& candidate);

// Converts one candidate into its output folder (convert::ConvertRecording),
// leaving the outputs for which `leaveAlone` is true as they stand.
convert::ConvertReport ConvertCandidate(const Candidate& candidate, const convert::ConversionSettings& settings,
                                        const convert::LeaveOutputAlone& leaveAlone = {});

class ConversionRun {
public:
    // `linked`, when given, receives each result with its chain link too.
    ConversionRun(const convert::ConversionSettings& settings, const convert::OutputNaming& naming,
                  const std::atomic<bool>& stopRequested, const StreamCallbacks& callbacks,
                  const LinkedFinished& linked, FileBudget& files);

    const convert::ConversionSettings& Settings() const { return settings_; }
    // Which files each candidate may write.
    const convert::OutputNaming& Naming() const { return naming_; }
    FileBudget& Files() { return files_; }
    // How many conversions the run's files allow at once (at least one).
    std::size_t MostAtOnce() const;
    // What the file systems of the run's output folders keep of names and
    // times.
    platform::FolderTraitsCache& Traits() { return traits_; }
    bool StopRequested() const { return stopRequested_.load(std::memory_order_relaxed); }

    // How a member's conversion begins.
    enum class Begun {
        Stopped,  // a stop came first: not started, nothing reported
        UpToDate, // its outputs are up to date: `result` is final
        Convert,  // to be converted
    };
    // Begins the conversion of `member`, the one way every candidate's does:
    // unless a stop came, it is reported started, its output folder is
    // swept (also where nothing is written), and with settings.update and
    // `mayBeUpToDate` its outputs are looked at. `result` is marked started
    // and, when up to date, holds its final report.
    Begun Begin(const Member& member, JobResult& result, bool mayBeUpToDate);

    // A result for the finishing threads: final once `outputs` are in place.
    // Outputs in a folder held in memory have no sync to wait for: the job
    // puts them in place itself, sparing the hand-over to a placing thread.
    void Hand(const Member& member, JobResult result, convert::PendingOutputs outputs = {},
              FileBudget::Share files = {}) {
        if (!outputs.Empty() && traits_.Of(member.candidate.outputFolder).heldInMemory) {
            outputs.Place(result.report);
        }
        finisher_.Hand(member, std::move(result), std::move(outputs), std::move(files));
    }

    // A candidate the run's rules pass over: its result, final now, at its
    // place in run order.
    void PassedOver(std::size_t index, const Candidate& candidate, convert::ConvertOutcome outcome,
                    const std::string& reason);

    // Waits until every result is final and given on.
    void Close() { finisher_.Close(); }

    // Members that were never tried because of a stop.
    void NotStarted(std::size_t members) { notStarted_ += members; }
    std::size_t NotStartedCount() const { return notStarted_.load(); }

    // Reports progress of the feed, one call at a time with the others.
    void Found(std::size_t found, bool complete);

    // Whether `folder` held nothing but temporary files (or was not there)
    // when this run first visited it (PrepareFolder), as far as is known
    // yet: false while that first visit is under way, and for a folder no
    // longer remembered.
    bool OutputFolderHeldNothing(const std::filesystem::path& folder);

private:
    struct PreparedFolder {
        std::filesystem::path path; // lexically normal
        bool known = false;         // its first visit is over
        bool heldNothing = false;
    };
    // When this run first visits an output folder (to write there, to find
    // outputs up to date, or for a file it passes over), the temporary files
    // that killed runs left there are removed; a folder that is not there
    // stays so. A live writer (this run's or another run's) holds the lock
    // on its own, which keeps it. Only the folders used last are
    // remembered: one seen again after many others is cleaned again, which
    // finds nothing new to remove (and, holding this run's outputs, is not
    // taken as empty again).
    void PrepareFolder(const std::filesystem::path& folder);
    // The remembered folder of that lexically normal path, or none; with
    // foldersLock_ held.
    PreparedFolder* Prepared(const std::filesystem::path& normal);

    static constexpr std::size_t kPreparedFoldersKept = 64;

    const convert::ConversionSettings& settings_;
    const convert::OutputNaming& naming_;
    const std::atomic<bool>& stopRequested_;
    const StreamCallbacks& callbacks_;
    const LinkedFinished& linked_;
    FileBudget& files_;
    std::mutex reportLock_;
    std::mutex foldersLock_;
    std::deque<PreparedFolder> preparedFolders_;
    std::atomic<std::size_t> notStarted_{0};
    platform::FolderTraitsCache traits_;
    OutputFinisher finisher_; // last: finishes before the rest goes
};

} // namespace corvane::batch
