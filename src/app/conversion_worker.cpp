#include "app/conversion_worker.h"

#include <exception>
#include <vector>

#include "app/resources.h"
#include "app/status_texts.h"
#include "batch/engine.h"
#include "batch/walk.h"

namespace corvane::app {

namespace {

RunSummary Run(DialogWindow& window, const std::atomic<bool>& stopRequested,
               const convert::ConversionSettings& settings) {
    RunSummary summary;
    std::vector<batch::Candidate> candidates;
    const convert::Status listed = batch::VisitCandidates(
        settings.sourceFolder, settings.targetFolder, settings.mirrorSubfolders, stopRequested,
        [&](const batch::Candidate& candidate) { candidates.push_back(candidate); },
        [&](const std::filesystem::path&, const std::string&) { ++summary.failed; });
    summary.sourceListed = listed.Ok();
    if (!summary.sourceListed) return summary;
    // A stop during the walk may have cut it short.
    summary.stopped = stopRequested.load();

    batch::EngineCallbacks callbacks;
    callbacks.started = [&](std::size_t index) {
        window.SetControlText(kStatusId, ConvertingStatus(candidates[index].fileName));
    };
    // One file at a time, in walk order.
    const auto results = batch::ConvertAll(candidates, settings, 1, stopRequested, callbacks);
    for (const batch::JobResult& result : results) {
        if (!result.started) {
            summary.stopped = true;
        } else if (result.report.outcome == convert::ConvertOutcome::Failed) {
            ++summary.failed;
        }
    }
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
