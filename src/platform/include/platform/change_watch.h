// The system's change notification for folders (inotify on Linux,
// ReadDirectoryChangesW on Windows): which paths changed since the last
// wait. It is a hint, never the whole truth: events are lost on overflow,
// network shares deliver none from other machines, and the system limits
// how many folders may be watched, so a caller also rescans.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace corvane::platform {

class ChangeWatch {
public:
    enum class Added {
        Watching, // the folder is watched (on Windows: the whole tree below the first folder added)
        Limit,    // the system's limit of watched folders is reached
        Failed,   // the folder cannot be watched (gone, not permitted, a file system without events)
        Off,      // the watch was made without events
    };

    struct Changes {
        std::vector<std::filesystem::path> paths; // files and folders named by events, in event order
        bool overflow = false;                    // events were lost: rescan
        bool woken = false;                       // Wake() was called
    };

    // `events` false: a watch that never reports a change (Wait only
    // times out or wakes).
    explicit ChangeWatch(bool events);
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Watches the entries of `folder` (not those of its sub-folders on
    // Linux; there each folder is added on its own).
    Added Add(const std::filesystem::path& folder);

    // Blocks until a change is reported, Wake() is called or `timeout` has
    // passed; uses no processor time while it waits.
    Changes Wait(std::chrono::milliseconds timeout);

    // Ends a Wait under way (or the next one) at once. Safe from any thread
    // and, on POSIX, from a signal handler.
    void Wake() noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace corvane::platform
