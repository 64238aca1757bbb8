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

using OutputSet = std::set<std::filesystem::path, OutputPathOrder>;

// The key of an output path in the collision rule.
std::filesystem::path OutputKey(const std::filesystem::path& path) { return path.lexically_normal(); }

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

// Candidates that may write a common output path form one chain (in list
// order), handled by one thread: any shared name joins two candidates, and
// so does a third one that shares a name with either. The chains are taken
// in the order of their last members, which is where a sequential run would
// write their kept output.
std::vector<std::vector<std::size_t>> ChainsByOutput(const std::vector<Candidate>& candidates,
                                                     const convert::ConversionSettings& settings,
                                                     std::vector<JobResult>& results) {
    // Union-find over the candidates, each set named by its first member.
    std::vector<std::size_t> parent(candidates.size());
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
    const auto root = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::map<std::filesystem::path, std::size_t, OutputPathOrder> firstWriter;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        for (const auto& output : PossibleOutputs(candidates[i], settings)) {
            const auto [it, inserted] = firstWriter.try_emplace(output, i);
            if (inserted) continue;
            const std::size_t a = root(i), b = root(it->second);
            parent[std::max(a, b)] = std::min(a, b);
        }
    }
    std::vector<std::vector<std::size_t>> chains;
    std::vector<std::size_t> chainOfRoot(candidates.size(), candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::size_t& chain = chainOfRoot[root(i)];
        if (chain == candidates.size()) {
            chain = chains.size();
            chains.emplace_back();
        } else {
            results[i].sameOutputAs = chains[chain].back() + 1;
        }
        chains[chain].push_back(i);
    }
    std::sort(chains.begin(), chains.end(), [](const auto& a, const auto& b) { return a.back() < b.back(); });
    return chains;
}

// The output paths a chain member writes when it converts, read before it
// is tried: split outputs depend on the recording's channels, so its header
// is read (empty when it is no recording: it writes nothing).
std::vector<std::filesystem::path> ExpectedOutputs(const Candidate& candidate,
                                                   const convert::ConversionSettings& settings) {
    std::vector<std::filesystem::path> outputs;
    if (!settings.splitChannels) {
        outputs.push_back(OutputKey(candidate.outputFolder / convert::OutputFileName(candidate.fileName, settings)));
        return outputs;
    }
    if (candidate.accessError != 0 || !candidate.regularFile) return outputs;
    const auto channels = convert::RecordingChannels(candidate.sourcePath);
    if (!channels) return outputs;
    for (const auto& name : convert::OutputFileNames(candidate.fileName, settings, *channels)) {
        outputs.push_back(OutputKey(candidate.outputFolder / name));
    }
    return outputs;
}

// One file under two paths (a linked folder, a list that names it twice).
bool SameFile(const Candidate& a, const Candidate& b) {
    const auto identity = platform::IdentityOf(a.sourcePath);
    return identity && identity == platform::IdentityOf(b.sourcePath);
}

std::optional<std::vector<std::filesystem::path>> UpToDateOutputs(const Candidate& candidate,
                                                                  const convert::ConversionSettings& settings) {
    if (candidate.accessError != 0 || !candidate.regularFile) return std::nullopt;
    return convert::UpToDateOutputs(candidate.sourcePath, candidate.outputFolder, candidate.fileName, settings);
}

} // namespace

convert::ConvertReport ConvertCandidate(const Candidate& candidate, const convert::ConversionSettings& settings,
                                        const convert::LeaveOutputAlone& leaveAlone) {
    if (candidate.accessError != 0) {
        return {convert::ConvertOutcome::Failed, "cannot open: " + platform::ErrorText(candidate.accessError)};
    }
    if (!candidate.regularFile) return {convert::ConvertOutcome::NotARecording, "not a regular file"};
    return convert::ConvertRecording(candidate.sourcePath, candidate.fileName, candidate.outputFolder, settings,
                                     leaveAlone);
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
            // The output paths put in place by the chain's later members
            // (converted or up to date), each with the member that keeps it.
            std::map<std::filesystem::path, std::size_t, OutputPathOrder> keptBy;
            // The paths the later members may have written in an earlier run.
            OutputSet laterPossible;
            for (auto member = chain.rbegin(); member != chain.rend(); ++member) {
                const std::size_t i = *member;
                JobResult& result = results[i];
                const bool alone = chain.size() == 1;
                const auto possible = alone ? std::vector<std::filesystem::path>{} : PossibleOutputs(candidates[i], settings);
                const auto expected = alone ? std::vector<std::filesystem::path>{} : ExpectedOutputs(candidates[i], settings);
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
                    // places: a loss, unless both are one recording reached
                    // two ways.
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
                // An update asks only a candidate whose outputs no later one
                // may have written (without split channels: the chain's
                // last, the one a full run keeps). When they are up to date
                // it stands for the chain as a converted one would. Once a
                // later one has failed, the output may have come from any
                // member, so the ones before it are converted, never skipped.
                std::optional<std::vector<std::filesystem::path>> upToDate;
                if (settings.update && !shared) upToDate = UpToDateOutputs(candidates[i], settings);
                if (upToDate) {
                    result.report.outcome = convert::ConvertOutcome::UpToDate;
                    result.report.reason.clear();
                    result.report.outputs = std::move(*upToDate);
                } else {
                    prepareFolder(candidates[i].outputFolder);
                    // An output a later candidate keeps is left to it, as
                    // converting one by one in list order would leave it.
                    const auto leaveAlone = [&](const std::filesystem::path& output) {
                        return keptBy.contains(OutputKey(output));
                    };
                    result.report = keptBy.empty() ? ConvertCandidate(candidates[i], settings)
                                                   : ConvertCandidate(candidates[i], settings, leaveAlone);
                    if (result.report.outcome == convert::ConvertOutcome::Converted && kept) {
                        // Said on success: which output is another's.
                        for (const auto& output : expected) {
                            const auto it = keptBy.find(output);
                            if (it == keptBy.end()) continue;
                            if (!result.report.reason.empty()) result.report.reason += "; ";
                            result.report.reason += platform::PathToUtf8(output) + " is kept from " +
                                                    platform::PathToUtf8(candidates[it->second].sourcePath) +
                                                    ", which has the same output name";
                        }
                    }
                }
                if (result.report.outcome == convert::ConvertOutcome::Converted ||
                    result.report.outcome == convert::ConvertOutcome::UpToDate) {
                    for (const auto& output : result.report.outputs) keptBy.try_emplace(OutputKey(output), i);
                }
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
