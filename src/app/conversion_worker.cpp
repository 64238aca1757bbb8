#include "app/conversion_worker.h"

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
               const convert::ConversionSettings& settings) {
    RunSummary summary;
    batch::StreamCallbacks callbacks;
    callbacks.started = [&](std::size_t, const batch::Candidate& candidate) {
        window.SetControlText(kStatusId, ConvertingStatus(candidate.fileName));
    };
    callbacks.finished = [&](std::size_t, const batch::Candidate&, const batch::JobResult& result) {
        if (result.report.outcome == convert::ConvertOutcome::Failed) ++summary.failed;
        if (result.report.outcome == convert::ConvertOutcome::Converted && result.report.cutShort) {
            ++summary.incomplete;
        }
    };
    // One file at a time, in walk order, converted as the walk goes.
    const batch::StreamTotals totals = batch::ConvertFolder(
        settings.sourceFolder, settings.targetFolder, settings, 1, stopRequested, callbacks,
        [&](const std::filesystem::path&, const std::string&) { ++summary.failed; });
    summary.sourceListed = totals.feed.Ok();
    if (!summary.sourceListed) return summary;
    // A stop during the walk may have cut it short.
    summary.stopped = totals.feedCut || totals.notStarted != 0;
    return summary;
}

} // namespace

int ConversionWorker(DialogWindow& window, std::atomic<bool>& stopRequested,
                     const convert::ConversionSettings& settings) {
    window.SetControlText(kIdOk, kStopCaption);
    std::string status;
    try {
        status = EndStatus(Run(window, stopRequested, settings));
    } catch (const std::exception&) {
        status = kRunErrorStatus;
    }
    window.SetControlText(kStatusId, status);
    window.SetControlText(kIdOk, kStartCaption);
    stopRequested = true;
    return 0;
}

} // namespace corvane::app
