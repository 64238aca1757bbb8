#include "conversion_run.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "convert/recording_guard.h"
#include "platform/file.h"
#include "platform/open_files.h"

namespace corvane::batch {

std::optional<std::size_t> FilesForRun() {
    constexpr std::size_t kLeftToOthers = 4;
    const auto free = platform::FreeFileSlots();
    if (!free) return std::nullopt;
    // Compared before subtracting, as the unsigned difference would wrap: 10 free slots give 6,
    // while 3 give 0.
    return *free > kLeftToOthers ? *free - kLeftToOthers : 0;
}

// Gives the result of a candidate that cannot be tried, or nothing when it can. An access error is
// tested first and counts as a failure; a file that is not regular is only reported as no
// recording.
std::optional<convert::ConvertReport> UnreachableReport(const Candidate& candidate) {
    if (candidate.accessError != 0) {
        return convert::ConvertReport{convert::ConvertOutcome::Failed,
                                      "cannot open: " + platform::ErrorText(candidate.accessError),
                                      convert::FailureReason::SourceUnreadable};
    }
    if (!candidate.regularFile) {
        return convert::ConvertReport{convert::ConvertOutcome::NotARecording, "not a regular file",
                                      convert::FailureReason::NotARecording};
    }
    return std::nullopt;
}

convert::ConvertReport ConvertCandidate(const Candidate& candidate, const convert::ConversionSettings& settings,
                                        const convert::LeaveOutputAlone& leaveAlone) {
    if (auto report = UnreachableReport(candidate)) return std::move(*report);
    return convert::ConvertRecording(candidate.sourcePath, candidate.fileName, candidate.outputFolder, settings,
                                     leaveAlone);
}

ConversionRun::ConversionRun(const convert::ConversionSettings& settings, const convert::OutputNaming& naming,
                             const std::atomic<bool>& stopRequested, const StreamCallbacks& callbacks,
                             const LinkedFinished& linked, FileBudget& files)
    : settings_(settings), naming_(naming), stopRequested_(stopRequested), callbacks_(callbacks), linked_(linked),
      files_(files), traits_(!settings.dryRun),
      finisher_([this](const Member& member, const JobResult& result) {
          if (!callbacks_.finished && !linked_) return;
          std::lock_guard lock(reportLock_);
          if (callbacks_.finished) callbacks_.finished(member.index, member.candidate, result);
          if (linked_) linked_(member.index, member.candidate, LinkedResult{result, member.sameOutputAs});
      }) {}

std::size_t ConversionRun::MostAtOnce() const {
    if (!files_.Limited()) return std::numeric_limits<std::size_t>::max();
    return std::max<std::size_t>(1, files_.Total() / naming_.FilesPerConversion());
}

ConversionRun::Begun ConversionRun::Begin(const Member& member, JobResult& result, bool mayBeUpToDate) {
    if (StopRequested()) return Begun::Stopped;
    const Candidate& candidate = member.candidate;
    result.started = true;
    if (callbacks_.started) {
        std::lock_guard lock(reportLock_);
        callbacks_.started(member.index, candidate);
    }
    PrepareFolder(candidate.outputFolder);
    if (!settings_.update || !mayBeUpToDate) return Begun::Convert;
    if (candidate.accessError != 0 || !candidate.regularFile) return Begun::Convert;
    auto upToDate = convert::UpToDateOutputs(candidate.sourcePath, candidate.outputFolder, candidate.fileName,
                                             settings_, traits_.Of(candidate.outputFolder).times);
    if (!upToDate) return Begun::Convert;
    result.report.outcome = convert::ConvertOutcome::UpToDate;
    result.report.reason.clear();
    result.report.outputs = std::move(*upToDate);
    return Begun::UpToDate;
}

void ConversionRun::PassedOver(std::size_t index, const Candidate& candidate, convert::ConvertOutcome outcome,
                               const std::string& reason) {
    JobResult result;
    result.started = true;
    result.report.outcome = outcome;
    result.report.reason = reason;
    Hand(Member{index, candidate, 0}, std::move(result));
}

void ConversionRun::Found(std::size_t found, bool complete) {
    if (!callbacks_.found) return;
    std::lock_guard lock(reportLock_);
    callbacks_.found(found, complete);
}

void ConversionRun::PrepareFolder(const std::filesystem::path& folder) {
    // A dry run removes nothing.
    if (settings_.dryRun) return;
    std::filesystem::path normal = folder.lexically_normal();
    {
        std::lock_guard lock(foldersLock_);
        if (Prepared(normal) != nullptr) return;
        if (preparedFolders_.size() == kPreparedFoldersKept) preparedFolders_.pop_front();
        preparedFolders_.push_back(PreparedFolder{normal, false, false});
    }
    bool heldNothing = false;
    convert::RemoveStaleTemporaryFiles(folder, &heldNothing);
    std::lock_guard lock(foldersLock_);
    PreparedFolder* const entry = Prepared(normal);
    if (entry == nullptr) return; // forgotten meanwhile
    entry->known = true;
    entry->heldNothing = heldNothing;
}

bool ConversionRun::OutputFolderHeldNothing(const std::filesystem::path& folder) {
    const std::filesystem::path normal = folder.lexically_normal();
    std::lock_guard lock(foldersLock_);
    const PreparedFolder* const entry = Prepared(normal);
    return entry != nullptr && entry->known && entry->heldNothing;
}

ConversionRun::PreparedFolder* ConversionRun::Prepared(const std::filesystem::path& normal) {
    const auto entry = std::find_if(preparedFolders_.begin(), preparedFolders_.end(),
                                    [&](const PreparedFolder& f) { return f.path == normal; });
    return entry == preparedFolders_.end() ? nullptr : &*entry;
}

} // namespace corvane::batch
