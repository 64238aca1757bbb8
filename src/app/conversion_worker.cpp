#include "app/conversion_worker.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>

#include "app/resources.h"
#include "app/status_texts.h"
#include "batch/engine.h"
#include "batch/walk.h"

namespace corvane::app {

namespace {

RunSummary Run(DialogWindow& window, const std::atomic<bool>& stopRequested,
               const DialogSettings& settings, std::vector<DetailRow>& details) {
    RunSummary summary;
    // The walk that counts: a source that cannot be listed ends the run here.
    std::size_t total = 0;
    const convert::Status counted = batch::VisitCandidates(settings.sourceFolder, settings.targetFolder,
                                                           settings.mirrorSubfolders, stopRequested,
                                                           [&](const batch::Candidate&) { ++total; });
    summary.sourceListed = counted.Ok();
    if (!summary.sourceListed) return summary;
    std::size_t done = 0;
    window.SetProgress(kProgressId, 0, total, ProgressState::Normal);

    batch::StreamCallbacks callbacks;
    callbacks.started = [&](std::size_t index, const batch::Candidate& candidate) {
        // The tree may have grown since it was counted.
        total = std::max(total, index + 1);
        window.SetControlText(kStatusId, ConvertingStatus(candidate.fileName, index + 1, total));
    };
    callbacks.finished = [&](std::size_t, const batch::Candidate& candidate, const batch::JobResult& result) {
        if (result.report.outcome == convert::ConvertOutcome::Failed) ++summary.failed;
        if (result.report.outcome == convert::ConvertOutcome::Converted && result.report.cutShort) {
            ++summary.incomplete;
        }
        if (auto row = DetailOf(settings.sourceFolder, candidate, result)) details.push_back(std::move(*row));
        window.SetProgress(kProgressId, ++done, total, ProgressState::Normal);
    };
    // One file at a time, in walk order, converted as the walk goes.
    const batch::StreamTotals totals = batch::ConvertFolder(
        settings.sourceFolder, settings.targetFolder, settings, 1, stopRequested, callbacks,
        [&](const std::filesystem::path& folder, const std::string& message) {
            ++summary.failed;
            details.push_back(UnlistedFolderRow(settings.sourceFolder, folder, message));
        });
    summary.sourceListed = totals.feed.Ok();
    if (!summary.sourceListed) return summary;
    // A stop during the walk may have cut it short.
    summary.stopped = totals.feedCut || totals.notStarted != 0;
    if (summary.stopped) window.SetProgress(kProgressId, done, total, ProgressState::Paused);
    return summary;
}

} // namespace

int ConversionWorker(DialogWindow& window, std::atomic<bool>& stopRequested,
                     const DialogSettings& settings, std::vector<DetailRow>& details) {
    window.SetControlText(kIdOk, kStopCaption);
    std::string status;
    try {
        status = EndStatus(Run(window, stopRequested, settings, details));
    } catch (const std::exception&) {
        status = kRunErrorStatus;
    }
    window.SetControlText(kStatusId, status);
    window.SetControlText(kIdOk, kStartCaption);
    stopRequested = true;
    return 0;
}

} // namespace corvane::app
