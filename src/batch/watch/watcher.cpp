#include "batch/watch.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "batch/engine.h"
#include "convert/input/inspect.h"
#include "platform/change_watch.h"
#include "platform/path.h"
#include "watch/failure_class.h"
#include "watch/settle_tracker.h"

namespace corvane::batch {

namespace fs = std::filesystem;
using watch::Clock;
using watch::FileLook;
using watch::SettleTracker;
using watch::Standing;

struct Watcher::State {
    WatchSettings settings;
    const std::atomic<bool>& stop;
    WatchCallbacks callbacks;
    platform::ChangeWatch changes;
    SettleTracker tracker;
    WatchTotals totals;
    fs::path sourceAbsolute;
    fs::path targetAbsolute;
    std::set<fs::path> watched;
    bool limitSaid = false;
    bool limitReached = false;

    State(WatchSettings given, const std::atomic<bool>& stopRequested, WatchCallbacks given_callbacks)
        : settings(std::move(given)), stop(stopRequested), callbacks(std::move(given_callbacks)),
          changes(settings.events) {
        settings.settings.update = true;
        std::error_code error;
        sourceAbsolute = fs::absolute(settings.source, error).lexically_normal();
        targetAbsolute = fs::absolute(settings.target, error).lexically_normal();
        if (!sourceAbsolute.has_filename()) sourceAbsolute = sourceAbsolute.parent_path();
        if (!targetAbsolute.has_filename()) targetAbsolute = targetAbsolute.parent_path();
    }

    // `path` below SOURCE as the walk would reach it: not in a folder whose
    // name begins with a dot, not inside TARGET. Empty otherwise.
    fs::path BelowSource(const fs::path& path) const {
        const fs::path absolute = fs::absolute(path).lexically_normal();
        if (absolute == targetAbsolute || !targetAbsolute.lexically_relative(sourceAbsolute).empty()) {
            const fs::path inTarget = absolute.lexically_relative(targetAbsolute);
            if (!inTarget.empty() && *inTarget.begin() != "..") return {};
        }
        fs::path relative = absolute.lexically_relative(sourceAbsolute);
        if (relative.empty() || relative == "." || *relative.begin() == "..") return {};
        for (const fs::path& part : relative.parent_path()) {
            if (platform::PathToUtf8(part).starts_with(".")) return {};
        }
        return relative;
    }

    Candidate CandidateOf(const fs::path& relative) const {
        Candidate candidate;
        candidate.sourcePath = settings.source / relative;
        candidate.fileName = relative.filename();
        candidate.outputFolder = settings.settings.mirrorSubfolders ? settings.target / relative.parent_path()
                                                                    : settings.target;
        std::error_code error;
        candidate.regularFile = fs::is_regular_file(candidate.sourcePath, error);
        return candidate;
    }

    void Notice(const std::string& text) {
        if (callbacks.notice) callbacks.notice(text);
    }

    // Watches `folder` and every folder below it that the walk would enter.
    void WatchTree(const fs::path& folder) {
        WatchFolder(folder);
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            std::error_code kindError;
            if (!it->is_directory(kindError) || it->is_symlink(kindError)) continue;
            const fs::path& sub = it->path();
            if (platform::PathToUtf8(sub.filename()).starts_with(".")) continue;
            if (fs::absolute(sub).lexically_normal() == targetAbsolute) continue;
            WatchTree(sub);
        }
    }

    void WatchFolder(const fs::path& folder) {
        if (!settings.events || limitReached || watched.contains(folder)) return;
        platform::ChangeWatch::Added added = platform::ChangeWatch::Added::Limit;
        if (settings.folderLimit == 0 || watched.size() < settings.folderLimit) added = changes.Add(folder);
        switch (added) {
        case platform::ChangeWatch::Added::Watching: watched.insert(folder); break;
        case platform::ChangeWatch::Added::Limit:
            limitReached = true;
            if (!limitSaid) {
                limitSaid = true;
                Notice("the system's limit of watched folders is reached (" + std::to_string(watched.size()) +
                       " watched; Linux: raise fs.inotify.max_user_watches): the folders past it are found by the "
                       "rescan only");
            }
            break;
        case platform::ChangeWatch::Added::Failed:
        case platform::ChangeWatch::Added::Off: break;
        }
        totals.watchedFolders = watched.size();
    }

    void See(const fs::path& relative, Clock::time_point now, Standing standingIfNew = Standing::Waiting) {
        const fs::path path = settings.source / relative;
        const auto look = watch::LookAt(path);
        if (!look) {
            tracker.Forget(path);
            return;
        }
        if (tracker.Observe(path, *look, now, standingIfNew) == SettleTracker::Seen::WasSetAside &&
            callbacks.cleared) {
            callbacks.cleared(path);
        }
    }

    // A full walk, as a -u run's: new and changed files wait to settle,
    // files gone are forgotten, folders not yet watched are added.
    void Rescan(Clock::time_point now, Standing standingIfNew = Standing::Waiting) {
        ++totals.rescans;
        tracker.BeginSweep();
        std::set<fs::path> folders;
        (void)VisitCandidates(settings.source, settings.target, settings.settings.mirrorSubfolders, stop,
                              [&](const Candidate& candidate) {
                                  const fs::path relative = BelowSource(candidate.sourcePath);
                                  if (relative.empty()) return;
                                  folders.insert(candidate.sourcePath.parent_path());
                                  See(relative, now, standingIfNew);
                              });
        // A walk cut short by a stop saw too little to tell what is gone.
        if (!stop.load()) tracker.EndSweep();
        if (!limitReached) {
            for (const auto& folder : folders) WatchFolder(folder);
        }
    }

    void TakeEvent(const fs::path& path, Clock::time_point now) {
        const fs::path relative = BelowSource(path);
        if (relative.empty()) return;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (fs::is_directory(status)) {
            if (platform::PathToUtf8(relative.filename()).starts_with(".")) return;
            // A new folder (a new day's): watched at once, its files taken.
            WatchTree(path);
            (void)VisitCandidates(path, settings.target, settings.settings.mirrorSubfolders, stop,
                                  [&](const Candidate& candidate) {
                                      const fs::path below = BelowSource(candidate.sourcePath);
                                      if (!below.empty()) See(below, now);
                                  });
            return;
        }
        if (error || !fs::exists(status)) {
            if (!tracker.Forget(path)) {
                // A folder that went away: a folder made again under its
                // name is watched anew.
                tracker.ForgetBelow(path);
                const fs::path::string_type prefix = (path / "").native();
                std::erase_if(watched, [&](const fs::path& folder) {
                    return folder == path || folder.native().starts_with(prefix);
                });
                totals.watchedFolders = watched.size();
            }
            return;
        }
        if (!IsCandidate(path.filename())) return;
        See(relative, now);
    }

    bool Unfinished(const fs::path& path) const {
        const convert::Inspection inspection = convert::InspectRecording(path, convert::KindsOf(settings.settings));
        return inspection.state == convert::RecordingState::NeverCompleted ||
               inspection.state == convert::RecordingState::Incomplete;
    }

    void TakeResult(const fs::path& path, const FileLook& before, const JobResult& result, Clock::time_point now) {
        watch::Tracked* tracked = tracker.Find(path);
        if (!tracked) return;
        const auto look = watch::LookAt(path);
        if (!look) {
            tracker.Forget(path);
            return;
        }
        if (!(*look == before)) {
            // Changed while it was converted: it settles again.
            tracker.Observe(path, *look, now);
            return;
        }
        if (!result.started) return; // a stop: still waiting
        const auto& report = result.report;
        switch (report.outcome) {
        case convert::ConvertOutcome::Converted: ++totals.converted; break;
        case convert::ConvertOutcome::UpToDate: ++totals.upToDate; break;
        case convert::ConvertOutcome::NotARecording:
        case convert::ConvertOutcome::Excluded:
        case convert::ConvertOutcome::NotSettled: ++totals.passedOver; break;
        case convert::ConvertOutcome::Failed: break;
        }
        if (report.outcome != convert::ConvertOutcome::Failed) {
            tracker.Set(path, Standing::Done);
            return;
        }
        switch (watch::ClassOf(report.failureReason)) {
        case watch::FailureClass::Changed:
            tracker.Observe(path, FileLook{}, now); // waits to settle again
            tracker.Observe(path, *look, now);
            return;
        case watch::FailureClass::Damaged: SetAsideNow(path, *tracked, report.reason, true); return;
        case watch::FailureClass::Retry: break;
        }
        ++tracked->tries;
        if (tracked->tries > settings.retries) {
            SetAsideNow(path, *tracked, report.reason, false);
            return;
        }
        ++totals.failedTries;
        const auto delay = settings.retryDelay * (1u << std::min(tracked->tries - 1, 20u));
        tracker.SetRetry(path, now + delay);
    }

    void SetAsideNow(const fs::path& path, watch::Tracked& tracked, const std::string& reason, bool damaged) {
        tracked.reason = reason;
        tracked.damaged = damaged;
        const unsigned tries = tracked.tries;
        tracker.Set(path, Standing::SetAside);
        ++totals.givenUp;
        if (callbacks.setAside) callbacks.setAside(SetAside{path, reason, damaged, tries});
    }

    // Converts the files whose time has come, as one update run.
    void ConvertDue(Clock::time_point now) {
        std::vector<fs::path> due =
            tracker.Due(now, settings.settle, [this](const fs::path& path) { return Unfinished(path); });
        if (due.empty()) return;
        std::vector<std::pair<Candidate, FileLook>> batch;
        for (const fs::path& path : due) {
            const auto look = watch::LookAt(path);
            if (!look) {
                tracker.Forget(path);
                continue;
            }
            const watch::Tracked* tracked = tracker.Find(path);
            if (tracked->standing == Standing::Waiting && !(*look == tracked->look)) {
                tracker.Observe(path, *look, now);
                continue;
            }
            batch.emplace_back(CandidateOf(BelowSource(path)), *look);
        }
        if (batch.empty()) return;
        std::sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) {
            return ListingOrder(platform::PathToUtf8(a.first.sourcePath), platform::PathToUtf8(b.first.sourcePath));
        });
        std::vector<std::optional<JobResult>> results(batch.size());
        std::mutex resultsLock;
        StreamCallbacks streamCallbacks;
        streamCallbacks.finished = [&](std::size_t index, const Candidate& candidate, const JobResult& result) {
            if (callbacks.finished) callbacks.finished(candidate, result);
            const std::lock_guard lock(resultsLock);
            if (index < results.size()) results[index] = result;
        };
        const auto feed = [&](const FeedSink& sink) {
            for (const auto& [candidate, look] : batch) sink.visit(candidate);
            return convert::Status{};
        };
        (void)ConvertStream(settings.passOver ? settings.passOver->Filter(feed) : CandidateFeed(feed), OutputScope::Run,
                            settings.settings, settings.jobs, stop, streamCallbacks);
        const Clock::time_point after = Clock::now();
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (results[i]) TakeResult(batch[i].first.sourcePath, batch[i].second, *results[i], after);
        }
    }

    void Summary(bool last) {
        totals.waiting = tracker.WaitingCount();
        totals.setAside.clear();
        for (const auto& [path, tracked] : tracker.SetAsideFiles()) {
            totals.setAside.push_back(SetAside{path, tracked->reason, tracked->damaged, tracked->tries});
        }
        if (callbacks.summary) callbacks.summary(totals, last);
    }
};

Watcher::Watcher(WatchSettings settings, const std::atomic<bool>& stopRequested, WatchCallbacks callbacks)
    : state_(std::make_unique<State>(std::move(settings), stopRequested, std::move(callbacks))) {}

Watcher::~Watcher() = default;

void Watcher::Start() { state_->WatchTree(state_->settings.source); }

void Watcher::TookCatchUp(const Candidate& candidate, const JobResult& result) {
    State& s = *state_;
    const fs::path relative = s.BelowSource(candidate.sourcePath);
    if (relative.empty() || !result.started) return;
    const fs::path path = s.settings.source / relative;
    const auto look = watch::LookAt(path);
    if (!look) return;
    const Clock::time_point now = Clock::now();
    // Taken as the catch-up left it; a recording still being written when
    // the catch-up read it changes again, and is converted once settled.
    s.tracker.Observe(path, *look, now, Standing::Done);
    // One written to within a settle of the catch-up may have changed
    // after it was read: it goes through the update rule once settled.
    std::error_code error;
    const auto modified = fs::last_write_time(path, error);
    if (!error && fs::file_time_type::clock::now() - modified < s.settings.settle) s.tracker.Set(path, Standing::Waiting);
    if (result.report.outcome == convert::ConvertOutcome::Failed) {
        s.tracker.Set(path, Standing::Waiting);
        s.TakeResult(path, *look, result, now);
    }
}

WatchTotals Watcher::Run() {
    State& s = *state_;
    // What the catch-up did not take (it appeared meanwhile, or it failed
    // before it was started) waits to settle.
    s.Rescan(Clock::now(), Standing::Waiting);
    auto nextRescan = Clock::now() + s.settings.rescan;
    auto nextSummary = Clock::now() + s.settings.summary;
    while (!s.stop.load()) {
        Clock::time_point now = Clock::now();
        s.ConvertDue(now);
        if (s.stop.load()) break;
        now = Clock::now();
        if (now >= nextRescan) {
            s.Rescan(now);
            nextRescan = Clock::now() + s.settings.rescan;
            continue;
        }
        if (now >= nextSummary) {
            s.Summary(false);
            nextSummary = now + s.settings.summary;
        }
        Clock::time_point until = std::min(nextRescan, nextSummary);
        if (const auto due = s.tracker.NextDue(s.settings.settle)) until = std::min(until, *due);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        const platform::ChangeWatch::Changes changes = s.changes.Wait(std::max(wait, std::chrono::milliseconds(0)));
        if (s.stop.load()) break;
        now = Clock::now();
        for (const fs::path& path : changes.paths) s.TakeEvent(path, now);
        if (changes.overflow) s.Rescan(now);
    }
    s.Summary(true);
    return s.totals;
}

void Watcher::Wake() noexcept { state_->changes.Wake(); }

} // namespace corvane::batch
