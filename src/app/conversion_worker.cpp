#include "app/conversion_worker.h"

#include <algorithm>
#include <chrono>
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
    // The time left, from the pace so far, once the first file has ended.
    const auto converting = std::chrono::steady_clock::now();
    std::string estimate;
    const auto showEstimate = [&] {
        if (done == 0 || done >= total) return;
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - converting;
        const double left = spent.count() / static_cast<double>(done) * static_cast<double>(total - done);
        std::string text = RemainingText(static_cast<std::uint64_t>(left));
        if (text == estimate) return;
        estimate = std::move(text);
        window.SetControlText(kEstimateId, estimate);
    };

    batch::StreamCallbacks callbacks;
    callbacks.started = [&](std::size_t index, const batch::Candidate& candidate) {
        // The tree may have grown since it was counted.
        total = std::max(total, index + 1);
        window.SetControlText(kStatusId, ConvertingStatus(candidate.fileName, index + 1, total));
    };
    callbacks.finished = [&](std::size_t, const batch::Candidate& candidate, const batch::JobResult& result) {
        const convert::ConvertOutcome outcome = result.report.outcome;
        if (outcome == convert::ConvertOutcome::Failed && (result.started || result.replacedBy != 0)) ++summary.failed;
        if (outcome == convert::ConvertOutcome::Converted) ++summary.converted;
        if (outcome == convert::ConvertOutcome::Converted && result.report.cutShort) ++summary.incomplete;
        if (outcome == convert::ConvertOutcome::NotARecording) ++summary.passedOver;
        if (auto row = DetailOf(settings.sourceFolder, candidate, result)) details.push_back(std::move(*row));
        window.SetProgress(kProgressId, ++done, total, ProgressState::Normal);
        showEstimate();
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
    summary.total = total;
    if (!estimate.empty()) window.SetControlText(kEstimateId, "");
    if (summary.stopped) window.SetProgress(kProgressId, done, total, ProgressState::Paused);
    return summary;
}

} // namespace

int ConversionWorker(DialogWindow& window, std::atomic<bool>& stopRequested,
                     const DialogSettings& settings, std::vector<DetailRow>& details) {
    window.SetControlText(kIdOk, kStopCaption);
    std::string status;
    const auto started = std::chrono::steady_clock::now();
    try {
        RunSummary summary = Run(window, stopRequested, settings, details);
        summary.seconds = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
        status = EndStatus(summary);
    } catch (const std::exception&) {
        status = kRunErrorStatus;
    }
    window.SetControlText(kStatusId, status);
    window.SetControlText(kIdOk, kStartCaption);
    stopRequested = true;
    return 0;
}

} // namespace corvane::app
