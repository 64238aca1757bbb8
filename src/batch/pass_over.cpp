#include "batch/pass_over.h"

#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace corvane::batch {

namespace fs = std::filesystem;

PassOver::PassOver(fs::path source, ExcludeRules rules, std::chrono::seconds settleTime, fs::file_time_type runStart)
    : source_(std::move(source)), rules_(std::move(rules)), settleTime_(settleTime), runStart_(runStart) {}

fs::path PassOver::BelowSource(const Candidate& candidate) const {
    fs::path relative = candidate.sourcePath.lexically_relative(source_);
    // A single recording as SOURCE: its own name.
    if (relative.empty() || relative == "." || *relative.begin() == "..") return candidate.sourcePath.filename();
    return relative;
}

std::optional<convert::ConvertOutcome> PassOver::CauseFor(const Candidate& candidate, std::string* reason) const {
    if (!rules_.Empty() && rules_.Excludes(BelowSource(candidate))) {
        if (reason) *reason = "excluded by a rule";
        return convert::ConvertOutcome::Excluded;
    }
    // A file that cannot be asked is left to the conversion, which says why.
    if (settleTime_.count() == 0 || candidate.accessError != 0) return std::nullopt;
    std::error_code error;
    const fs::file_time_type modified = fs::last_write_time(candidate.sourcePath, error);
    if (error) return std::nullopt;
    // A time after the run's start (a clock set wrong, a file still being
    // written) is not settled either.
    if (modified <= runStart_ && runStart_ - modified >= settleTime_) return std::nullopt;
    if (reason) {
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(runStart_ - modified).count();
        *reason = modified > runStart_
                      ? "not settled: modified after the run began"
                      : "not settled: modified " + std::to_string(age) + " s before the run began (less than " +
                            std::to_string(settleTime_.count()) + " s)";
    }
    return convert::ConvertOutcome::NotSettled;
}

bool PassOver::ExcludesFolder(const fs::path& folder) const {
    if (rules_.Empty()) return false;
    const fs::path relative = folder.lexically_relative(source_);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return false;
    return rules_.Excludes(relative, true);
}

CandidateFeed PassOver::Filter(CandidateFeed feed) const {
    if (rules_.Empty() && settleTime_.count() == 0) return feed;
    return [this, feed = std::move(feed)](const FeedSink& sink) {
        FeedSink filtered;
        filtered.counting = sink.counting;
        filtered.passedOver = sink.passedOver;
        filtered.visit = [&](const Candidate& candidate) {
            std::string reason;
            if (const auto cause = CauseFor(candidate, &reason)) {
                if (!sink.counting && sink.passedOver) sink.passedOver(candidate, *cause, reason);
                return;
            }
            sink.visit(candidate);
        };
        if (sink.folderListed) {
            filtered.folderListed = [&](std::span<const Candidate> candidates) {
                std::vector<Candidate> taken;
                taken.reserve(candidates.size());
                for (const Candidate& candidate : candidates) {
                    if (!CauseFor(candidate)) taken.push_back(candidate);
                }
                sink.folderListed(taken);
            };
        }
        return feed(filtered);
    };
}

} // namespace corvane::batch
