#include "batch/engine.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "chainer.h"
#include "conversion_run.h"
#include "convert/output_naming.h"
#include "engine_internals.h"
#include "file_budget.h"
#include "group_scheduler.h"
#include "output_identity.h"

namespace corvane::batch {

StreamTotals ConvertStream(const CandidateFeed& feed, OutputScope scope, const convert::ConversionSettings& settings,
                           unsigned jobs, const std::atomic<bool>& stopRequested, const StreamCallbacks& callbacks) {
    return ConvertStream(feed, scope, settings, jobs, stopRequested, callbacks, {});
}

StreamTotals ConvertStream(const CandidateFeed& feed, OutputScope scope, const convert::ConversionSettings& settings,
                           unsigned jobs, const std::atomic<bool>& stopRequested, const StreamCallbacks& callbacks,
                           const LinkedFinished& linked) {
    StreamTotals totals;
    // Which files each candidate may write, asked of one naming for the run.
    const auto naming = convert::OutputNaming(settings);
    // The run keeps within the files the process may open: jobs beyond what
    // they allow could only wait.
    FileBudget files(FilesForRun());
    ConversionRun run(settings, naming, stopRequested, callbacks, linked, files);
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, run.MostAtOnce()));

    // A flat run first counts its output paths, and then takes only what it
    // counted: a file that appears between the reads is left for the next
    // run, as one that appears after a walk is.
    std::optional<CountedOutputs> counted;
    std::size_t countedSize = 0;
    if (scope == OutputScope::Run) {
        std::vector<std::uint64_t> hashes;
        // Where a candidate may write several names, the names' hashes are
        // counted apart (each candidate's once).
        std::vector<std::uint64_t> names;
        FeedSink counting;
        counting.counting = true;
        counting.visit = [&](const Candidate& candidate) {
            hashes.push_back(OutputHash(naming.Primary(candidate.outputFolder, candidate.fileName), &run.Traits()));
            if (naming.MayWriteSeveral()) {
                const auto possible =
                    DistinctHashes(naming.Possible(candidate.outputFolder, candidate.fileName), &run.Traits());
                names.insert(names.end(), possible.begin(), possible.end());
            }
            run.Found(hashes.size(), false);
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
        if (naming.MayWriteSeveral()) {
            std::sort(names.begin(), names.end());
            counted->repeated = RepeatedHashes(names);
        } else {
            counted->repeated = RepeatedHashes(hashes);
        }
        counted->outputs = std::move(hashes);
        run.Found(countedSize, true);
    }

    {
        GroupScheduler scheduler(run, jobs);
        Chainer chainer(naming, [&scheduler](Chain chain) { scheduler.Push(std::move(chain)); }, std::move(counted),
                        run.Traits());

        // Places in run order: those taken and those passed over.
        std::size_t index = 0;
        FeedSink converting;
        converting.visit = [&](const Candidate& candidate) {
            if (!chainer.Add(index, candidate)) return;
            ++index;
            ++totals.found;
            if (scope == OutputScope::Folder) run.Found(totals.found, false);
        };
        converting.passedOver = [&](const Candidate& candidate, convert::ConvertOutcome outcome,
                                    const std::string& reason) { run.PassedOver(index++, candidate, outcome, reason); };
        if (scope == OutputScope::Folder) {
            converting.folderListed = [&](std::span<const Candidate> candidates) {
                std::vector<std::uint64_t> hashes;
                hashes.reserve(candidates.size());
                for (const Candidate& candidate : candidates) {
                    const auto possible =
                        DistinctHashes(naming.Possible(candidate.outputFolder, candidate.fileName), &run.Traits());
                    hashes.insert(hashes.end(), possible.begin(), possible.end());
                }
                std::sort(hashes.begin(), hashes.end());
                for (const auto& [hash, count] : RepeatedHashes(hashes)) chainer.Expect(hash, count);
            };
        }
        totals.feed = feed(converting);
        totals.feedCut = stopRequested.load();
        chainer.Flush();
        scheduler.Close();
        run.Close();
    }
    run.Found(std::max(totals.found, countedSize), true);
    totals.notStarted = run.NotStartedCount();
    // Those counted that a stopped converting read did not reach are not
    // started either (without a stop, they have gone in between).
    if (totals.feedCut && countedSize > totals.found) totals.notStarted += countedSize - totals.found;
    return totals;
}

StreamTotals ConvertFolder(const std::filesystem::path& source, const std::filesystem::path& target,
                           const convert::ConversionSettings& settings, unsigned jobs,
                           const std::atomic<bool>& stopRequested, const StreamCallbacks& callbacks,
                           const std::function<void(const std::filesystem::path&, const std::string&)>& unlisted,
                           const PassOver* passOver, const ShardFilter* shard) {
    return ConvertFolder(source, target, settings, jobs, stopRequested, callbacks, unlisted, {}, passOver, shard);
}

StreamTotals ConvertFolder(const std::filesystem::path& source, const std::filesystem::path& target,
                           const convert::ConversionSettings& settings, unsigned jobs,
                           const std::atomic<bool>& stopRequested, const StreamCallbacks& callbacks,
                           const std::function<void(const std::filesystem::path&, const std::string&)>& unlisted,
                           const LinkedFinished& linked, const PassOver* passOver,
                           const ShardFilter* shard) {
    // Flat outputs all go to one folder. Mirrored outputs of two folders
    // meet only where the target's names ignore case (agent/ and Agent/ are
    // one folder on FAT): there they are counted first as flat ones are.
    platform::FolderTraitsCache targetTraits(!settings.dryRun); // a dry run writes no probe either
    const bool foldersMeet = settings.mirrorSubfolders && targetTraits.IgnoresCase(target);
    const OutputScope scope = settings.mirrorSubfolders && !foldersMeet ? OutputScope::Folder : OutputScope::Run;
    // A folder that cannot be listed is named once, by the first read that
    // meets it: its files are not counted, so the converting read leaves
    // them out even when it can list them.
    std::set<std::filesystem::path> named;
    const auto walk = [&](const FeedSink& sink) {
        const auto unlistedOnce = [&](const std::filesystem::path& folder, const std::string& reason) {
            // An excluded folder is no failure: nothing in it was wanted.
            if (passOver && passOver->ExcludesFolder(folder)) return;
            if (named.insert(folder).second && unlisted) unlisted(folder, reason);
        };
        return VisitCandidates(source, target, settings.mirrorSubfolders, stopRequested, sink.visit, unlistedOnce,
                               sink.folderListed);
    };
    // The shard outermost: another shard's candidates are not even passed over.
    CandidateFeed feed = passOver ? passOver->Filter(walk) : CandidateFeed(walk);
    if (shard) feed = shard->Filter(std::move(feed));
    return ConvertStream(feed, scope, settings, jobs, stopRequested, callbacks, linked);
}

} // namespace corvane::batch
