#include "batch/engine.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

namespace corvane::batch {

namespace {

// Candidates that write the same output path form one chain, converted in
// list order by one thread.
std::vector<std::vector<std::size_t>> ChainsByOutput(const std::vector<Candidate>& candidates,
                                                     std::vector<JobResult>& results) {
    std::vector<std::vector<std::size_t>> chains;
    std::map<std::filesystem::path, std::size_t> chainOf;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto output = (candidates[i].outputFolder / candidates[i].fileName).lexically_normal();
        const auto [it, inserted] = chainOf.try_emplace(output, chains.size());
        if (inserted) {
            chains.emplace_back();
        } else {
            results[i].sameOutputAs = chains[it->second].back() + 1;
        }
        chains[it->second].push_back(i);
    }
    return chains;
}

} // namespace

std::vector<JobResult> ConvertAll(const std::vector<Candidate>& candidates, const convert::ConversionSettings& settings,
                                  unsigned jobs, const std::atomic<bool>& stopRequested,
                                  const EngineCallbacks& callbacks) {
    std::vector<JobResult> results(candidates.size());
    const auto chains = ChainsByOutput(candidates, results);
    std::atomic<std::size_t> nextChain{0};
    std::mutex reportLock;

    auto work = [&] {
        for (;;) {
            const std::size_t c = nextChain.fetch_add(1);
            if (c >= chains.size()) return;
            for (const std::size_t i : chains[c]) {
                if (stopRequested.load(std::memory_order_relaxed)) return;
                const Candidate& candidate = candidates[i];
                JobResult& result = results[i];
                result.started = true;
                if (callbacks.started) {
                    std::lock_guard lock(reportLock);
                    callbacks.started(i);
                }
                if (candidate.regularFile) {
                    convert::ConvertRecording(candidate.sourcePath, candidate.fileName, candidate.outputFolder,
                                              settings, &result.report);
                } else {
                    result.report.outcome = convert::ConvertOutcome::NotARecording;
                    result.report.reason = "not a regular file";
                }
                if (callbacks.finished) {
                    std::lock_guard lock(reportLock);
                    callbacks.finished(i, result);
                }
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
