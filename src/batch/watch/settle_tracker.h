// The recordings a watch knows and where each stands: how it last looked
// (size and modification time), since when it has looked so, and whether
// it waits to settle, waits for another try, is done or is set aside.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::batch::watch {

using Clock = std::chrono::steady_clock;

// How a file looks: what a settle compares.
struct FileLook {
    std::uint64_t size = 0;
    std::int64_t modified = 0; // the file time's ticks
    bool operator==(const FileLook&) const = default;
};

// The look of `path`, or nullopt when it is gone (or no regular file).
std::optional<FileLook> LookAt(const std::filesystem::path& path);

enum class Standing : std::uint8_t {
    Waiting,  // changed lately: converted once it has settled
    Retrying, // failed with a fault a later try may not meet
    Done,     // converted, up to date or passed over as it looks now
    SetAside, // not tried again until it changes
};

struct Tracked {
    FileLook look;
    Clock::time_point since;     // when it last changed (or was first seen)
    Clock::time_point retryAt{}; // Retrying: the next try
    Standing standing = Standing::Waiting;
    bool unfinishedHeader = false; // its header says the recording is not complete
    unsigned tries = 0;           // failed tries since it last changed
    std::uint32_t sweep = 0;      // the rescan that saw it last
    std::string reason;           // SetAside: why
    bool damaged = false;         // SetAside: its own fault
};

class SettleTracker {
public:
    enum class Seen { Unchanged, New, Changed, WasSetAside };

    // Takes the file's look now: a new one or one that changed waits
    // to settle again (a set-aside one too). `standingIfNew` for a file
    // seen first.
    Seen Observe(const std::filesystem::path& path, const FileLook& look, Clock::time_point now,
                 Standing standingIfNew = Standing::Waiting);
    // The file is gone: forgotten. True when it was known.
    bool Forget(const std::filesystem::path& path);
    // Forgets every file below `folder` (a folder that went away).
    void ForgetBelow(const std::filesystem::path& folder);

    Tracked* Find(const std::filesystem::path& path);
    void Set(const std::filesystem::path& path, Standing standing);
    void SetRetry(const std::filesystem::path& path, Clock::time_point at);

    // The files waiting whose time has come: settled, or due for a try.
    // A file's header is asked only once it has settled for `settle`
    // (`unfinished` answers it); one not complete waits for 2 x `settle`.
    template <typename Unfinished>
    std::vector<std::filesystem::path> Due(Clock::time_point now, Clock::duration settle, Unfinished unfinished);

    // When the next waiting file may come due; nullopt when none waits.
    std::optional<Clock::time_point> NextDue(Clock::duration settle) const;

    // The rescan's mark: files not seen since BeginSweep are gone after
    // EndSweep.
    void BeginSweep();
    std::vector<std::filesystem::path> EndSweep();

    std::size_t WaitingCount() const { return active_.size(); }
    std::vector<std::pair<std::filesystem::path, const Tracked*>> SetAsideFiles() const;

private:
    // Paths are kept as their plain strings: a std::filesystem::path also
    // holds each of its components, several times the memory.
    using Key = std::filesystem::path::string_type;
    void Activate(const Key& key, Tracked& tracked);

    std::map<Key, Tracked> files_;
    std::set<Key> active_; // Waiting and Retrying ones
    std::uint32_t sweep_ = 0;
    bool sweeping_ = false;
};

template <typename Unfinished>
std::vector<std::filesystem::path> SettleTracker::Due(Clock::time_point now, Clock::duration settle,
                                                     Unfinished unfinished) {
    std::vector<std::filesystem::path> due;
    for (const Key& key : active_) {
        Tracked& tracked = files_.at(key);
        if (tracked.standing == Standing::Retrying) {
            if (tracked.retryAt <= now) due.emplace_back(key);
            continue;
        }
        if (now - tracked.since < settle) continue;
        // The header is read once the size has held still for a settle.
        if (!tracked.unfinishedHeader) tracked.unfinishedHeader = unfinished(std::filesystem::path(key));
        if (tracked.unfinishedHeader && now - tracked.since < 2 * settle) continue;
        due.emplace_back(key);
    }
    return due;
}

} // namespace corvane::batch::watch
