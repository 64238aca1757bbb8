#include "watch/settle_tracker.h"

#include <algorithm>
#include <system_error>

namespace corvane::batch::watch {

namespace fs = std::filesystem;

std::optional<FileLook> LookAt(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) return std::nullopt;
    FileLook look;
    look.size = fs::file_size(path, error);
    if (error) return std::nullopt;
    const auto modified = fs::last_write_time(path, error);
    if (error) return std::nullopt;
    look.modified = static_cast<std::int64_t>(modified.time_since_epoch().count());
    return look;
}

void SettleTracker::Activate(const fs::path& path, Tracked& tracked) {
    if (tracked.standing == Standing::Waiting || tracked.standing == Standing::Retrying) {
        active_.insert(path);
    } else {
        active_.erase(path);
    }
}

SettleTracker::Seen SettleTracker::Observe(const fs::path& path, const FileLook& look, Clock::time_point now,
                                           Standing standingIfNew) {
    if (sweeping_) unswept_.erase(path);
    auto [at, inserted] = files_.try_emplace(path);
    Tracked& tracked = at->second;
    if (inserted) {
        tracked.look = look;
        tracked.since = now;
        tracked.standing = standingIfNew;
        Activate(path, tracked);
        return Seen::New;
    }
    if (tracked.look == look) return Seen::Unchanged;
    const bool wasSetAside = tracked.standing == Standing::SetAside;
    tracked = Tracked{};
    tracked.look = look;
    tracked.since = now;
    Activate(path, tracked);
    return wasSetAside ? Seen::WasSetAside : Seen::Changed;
}

bool SettleTracker::Forget(const fs::path& path) {
    active_.erase(path);
    unswept_.erase(path);
    return files_.erase(path) != 0;
}

void SettleTracker::ForgetBelow(const fs::path& folder) {
    // Rare (a folder went away): a pass over all.
    const fs::path::string_type prefix = (folder / "").native();
    std::vector<fs::path> gone;
    for (const auto& [path, tracked] : files_) {
        if (path.native().starts_with(prefix)) gone.push_back(path);
    }
    for (const auto& path : gone) Forget(path);
}

Tracked* SettleTracker::Find(const fs::path& path) {
    const auto at = files_.find(path);
    return at == files_.end() ? nullptr : &at->second;
}

void SettleTracker::Set(const fs::path& path, Standing standing) {
    if (Tracked* tracked = Find(path)) {
        tracked->standing = standing;
        Activate(path, *tracked);
    }
}

void SettleTracker::SetRetry(const fs::path& path, Clock::time_point at) {
    if (Tracked* tracked = Find(path)) {
        tracked->standing = Standing::Retrying;
        tracked->retryAt = at;
        Activate(path, *tracked);
    }
}

std::optional<Clock::time_point> SettleTracker::NextDue(Clock::duration settle) const {
    std::optional<Clock::time_point> next;
    for (const auto& path : active_) {
        const Tracked& tracked = files_.at(path);
        const Clock::time_point due = tracked.standing == Standing::Retrying ? tracked.retryAt
                                      : tracked.unfinishedHeader            ? tracked.since + 2 * settle
                                                                            : tracked.since + settle;
        if (!next || due < *next) next = due;
    }
    return next;
}

void SettleTracker::BeginSweep() {
    unswept_.clear();
    for (const auto& [path, tracked] : files_) unswept_.insert(unswept_.end(), path);
    sweeping_ = true;
}

void SettleTracker::Swept(const fs::path& path) { unswept_.erase(path); }

std::vector<fs::path> SettleTracker::EndSweep() {
    sweeping_ = false;
    std::vector<fs::path> gone(unswept_.begin(), unswept_.end());
    for (const auto& path : gone) Forget(path);
    unswept_.clear();
    return gone;
}

std::vector<std::pair<fs::path, const Tracked*>> SettleTracker::SetAsideFiles() const {
    std::vector<std::pair<fs::path, const Tracked*>> aside;
    for (const auto& [path, tracked] : files_) {
        if (tracked.standing == Standing::SetAside) aside.emplace_back(path, &tracked);
    }
    return aside;
}

} // namespace corvane::batch::watch
