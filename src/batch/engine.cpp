#include "batch/engine.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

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

// Candidates that write the same output path form one chain (in list order),
// handled by one thread. The chains are taken in the order of their last
// members, which is where a sequential run would write their kept output.
std::vector<std::vector<std::size_t>> ChainsByOutput(const std::vector<Candidate>& candidates,
                                                     const convert::ConversionSettings& settings,
                                                     std::vector<JobResult>& results) {
    std::vector<std::vector<std::size_t>> chains;
    std::map<std::filesystem::path, std::size_t, OutputPathOrder> chainOf;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto output =
            (candidates[i].outputFolder / convert::OutputFileName(candidates[i].fileName, settings)).lexically_normal();
        const auto [it, inserted] = chainOf.try_emplace(output, chains.size());
        if (inserted) {
            chains.emplace_back();
        } else {
            results[i].sameOutputAs = chains[it->second].back() + 1;
        }
        chains[it->second].push_back(i);
    }
    std::sort(chains.begin(), chains.end(), [](const auto& a, const auto& b) { return a.back() < b.back(); });
    return chains;
}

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

std::vector<JobResult> ConvertAll(const std::vector<Candidate>& candidates, const convert::ConversionSettings& settings,
                                  unsigned jobs, const std::atomic<bool>& stopRequested,
                                  const EngineCallbacks& callbacks) {
    std::vector<JobResult> results(candidates.size());
    const auto chains = ChainsByOutput(candidates, settings, results);
    std::atomic<std::size_t> nextChain{0};
    std::mutex reportLock;
    std::mutex foldersLock;
    std::set<std::filesystem::path> preparedFolders;

    // Before the first output of this run goes into a folder, the temporary
    // files that killed runs left there are removed. A live writer (this
    // run's or another run's) holds the lock on its own, which keeps it.
    const auto prepareFolder = [&](const std::filesystem::path& folder) {
        {
            std::lock_guard lock(foldersLock);
            if (!preparedFolders.insert(folder.lexically_normal()).second) return;
        }
        convert::RemoveStaleTemporaryFiles(folder);
    };

    const auto finish = [&](std::size_t i) {
        if (!callbacks.finished) return;
        std::lock_guard lock(reportLock);
        callbacks.finished(i, results[i]);
    };

    auto work = [&] {
        for (;;) {
            const std::size_t c = nextChain.fetch_add(1);
            if (c >= chains.size()) return;
            const auto& chain = chains[c];
            std::optional<std::size_t> kept;
            for (auto member = chain.rbegin(); member != chain.rend(); ++member) {
                const std::size_t i = *member;
                JobResult& result = results[i];
                if (kept) {
                    // A later candidate's output stands in this one's place:
                    // a loss, unless both are one recording reached two ways.
                    result.started = true;
                    if (SameFile(candidates[i], candidates[*kept])) {
                        result.report = results[*kept].report;
                        result.report.reason = "the same recording as " + platform::PathToUtf8(candidates[*kept].sourcePath);
                    } else {
                        result.replacedBy = *kept + 1;
                        result.report.outcome = convert::ConvertOutcome::Failed;
                        result.report.reason = SameOutputReason(candidates[*kept]);
                    }
                    finish(i);
                    continue;
                }
                if (stopRequested.load(std::memory_order_relaxed)) return;
                result.started = true;
                if (callbacks.started) {
                    std::lock_guard lock(reportLock);
                    callbacks.started(i);
                }
                // An update asks only the candidate a full run would keep
                // (the chain's last): when its output is up to date, it
                // stands for the chain as a converted one would. Once it
                // has failed, the output may have come from any member, so
                // the ones before it are converted, never skipped.
                if (settings.update && member == chain.rbegin() && IsUpToDate(candidates[i], settings)) {
                    result.report.outcome = convert::ConvertOutcome::UpToDate;
                    result.report.reason.clear();
                    kept = i;
                    finish(i);
                    continue;
                }
                prepareFolder(candidates[i].outputFolder);
                result.report = ConvertCandidate(candidates[i], settings);
                if (result.report.outcome == convert::ConvertOutcome::Converted) kept = i;
                finish(i);
            }
        }
    };

    const unsigned threads = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(chains.size())));
    if (threads <= 1) {
        work();
    } else {
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    }
    return results;
}

} // namespace corvane::batch
