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

void SettleTracker::Activate(const Key& key, Tracked& tracked) {
    if (tracked.standing == Standing::Waiting || tracked.standing == Standing::Retrying) {
        active_.insert(key);
    } else {
        active_.erase(key);
    }
}

SettleTracker::Seen SettleTracker::Observe(const fs::path& path, const FileLook& look, Clock::time_point now,
                                           Standing standingIfNew) {
    auto [at, inserted] = files_.try_emplace(path.native());
    Tracked& tracked = at->second;
    tracked.sweep = sweep_;
    if (inserted) {
        tracked.look = look;
        tracked.since = now;
        tracked.standing = standingIfNew;
        Activate(at->first, tracked);
        return Seen::New;
    }
    if (tracked.look == look) return Seen::Unchanged;
    const bool wasSetAside = tracked.standing == Standing::SetAside;
    tracked = Tracked{};
    tracked.look = look;
    tracked.since = now;
    tracked.sweep = sweep_;
    Activate(at->first, tracked);
    return wasSetAside ? Seen::WasSetAside : Seen::Changed;
}

bool SettleTracker::Forget(const fs::path& path) {
    active_.erase(path.native());
    return files_.erase(path.native()) != 0;
}

void SettleTracker::ForgetBelow(const fs::path& folder) {
    // Rare (a folder went away): a pass over all.
    const Key prefix = (folder / "").native();
    for (auto at = files_.begin(); at != files_.end();) {
        if (at->first.starts_with(prefix)) {
            active_.erase(at->first);
            at = files_.erase(at);
        } else {
            ++at;
        }
    }
}

Tracked* SettleTracker::Find(const fs::path& path) {
    const auto at = files_.find(path.native());
    return at == files_.end() ? nullptr : &at->second;
}

void SettleTracker::Set(const fs::path& path, Standing standing) {
    const auto at = files_.find(path.native());
    if (at == files_.end()) return;
    at->second.standing = standing;
    Activate(at->first, at->second);
}

void SettleTracker::SetRetry(const fs::path& path, Clock::time_point when) {
    const auto at = files_.find(path.native());
    if (at == files_.end()) return;
    at->second.standing = Standing::Retrying;
    at->second.retryAt = when;
    Activate(at->first, at->second);
}

std::optional<Clock::time_point> SettleTracker::NextDue(Clock::duration settle) const {
    std::optional<Clock::time_point> next;
    for (const Key& key : active_) {
        const Tracked& tracked = files_.at(key);
        const Clock::time_point due = tracked.standing == Standing::Retrying ? tracked.retryAt
                                      : tracked.unfinishedHeader            ? tracked.since + 2 * settle
                                                                            : tracked.since + settle;
        if (!next || due < *next) next = due;
    }
    return next;
}

void SettleTracker::BeginSweep() {
    ++sweep_;
    sweeping_ = true;
}

std::vector<fs::path> SettleTracker::EndSweep() {
    std::vector<fs::path> gone;
    if (!sweeping_) return gone;
    sweeping_ = false;
    for (auto at = files_.begin(); at != files_.end();) {
        if (at->second.sweep != sweep_) {
            gone.emplace_back(at->first);
            active_.erase(at->first);
            at = files_.erase(at);
        } else {
            ++at;
        }
    }
    return gone;
}

std::vector<std::pair<fs::path, const Tracked*>> SettleTracker::SetAsideFiles() const {
    std::vector<std::pair<fs::path, const Tracked*>> aside;
    for (const auto& [key, tracked] : files_) {
        if (tracked.standing == Standing::SetAside) aside.emplace_back(fs::path(key), &tracked);
    }
    return aside;
}

} // namespace corvane::batch::watch
