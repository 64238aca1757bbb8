// Candidates a run passes over before it reads them: those the user
// excluded, and those modified too shortly before the run began to be
// taken for finished (a call still being recorded, a copy under way).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "batch/exclude_rules.h"
#include "batch/run_types.h"
#include "convert/report.h"

namespace corvane::batch {

class PassOver {
public:
    using Clock = std::filesystem::file_time_type::clock;

    // `source` is SOURCE as the run is given it (the rules match the paths
    // below it); a file whose modification time is less than `settleTime`
    // before `runStart` is not settled. With no rules and no settle time
    // nothing is passed over.
    PassOver(std::filesystem::path source, ExcludeRules rules, std::chrono::seconds settleTime = {},
             std::filesystem::file_time_type runStart = Clock::now());

    // Excluded or NotSettled for a candidate passed over (its reason in
    // `reason` when given), nullopt for one the run takes.
    std::optional<convert::ConvertOutcome> CauseFor(const Candidate& candidate, std::string* reason = nullptr) const;

    // Whether `folder` (below SOURCE) is excluded with everything in it:
    // a run does not count it as a failure when it cannot be listed.
    bool ExcludesFolder(const std::filesystem::path& folder) const;

    // `feed` without the candidates passed over: the run's converting read
    // gives each of them to FeedSink::passedOver instead (the counting
    // read leaves them out), and folderListed names only the others. This
    // object must outlive the feed.
    CandidateFeed Filter(CandidateFeed feed) const;

private:
    std::filesystem::path BelowSource(const Candidate& candidate) const;

    std::filesystem::path source_;
    ExcludeRules rules_;
    std::chrono::seconds settleTime_;
    std::filesystem::file_time_type runStart_;
};

} // namespace corvane::batch
