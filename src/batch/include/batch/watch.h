// Following a recorder's folders: each recording that appears or changes
// below SOURCE is converted once it has settled, by the update rule of a
// -u run, until a stop. Change events (platform::ChangeWatch) say where to
// look; a full rescan every so often finds what events miss.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/pass_over.h"
#include "batch/run_types.h"
#include "convert/settings.h"

namespace corvane::batch {

struct WatchSettings {
    std::filesystem::path source;
    std::filesystem::path target;
    convert::ConversionSettings settings; // update is always on
    // The files passed over as excluded (none when not given); it must
    // outlive the watch. Its settle time is none: the watch settles files
    // itself.
    const PassOver* passOver = nullptr;
    unsigned jobs = 1;
    // A recording counts once its size and modification time have not
    // changed for `settle`; one whose header was never completed (or that
    // ends before its stated size) waits twice as long.
    std::chrono::milliseconds settle = std::chrono::seconds(30);
    std::chrono::milliseconds rescan = std::chrono::seconds(600);
    std::chrono::milliseconds summary = std::chrono::seconds(3600);
    // A failure a later try may not meet is tried again after 1, 2, 4 ...
    // times `retryDelay`, at most `retries` times.
    std::chrono::milliseconds retryDelay = std::chrono::seconds(60);
    unsigned retries = 5;
    bool events = true;           // false: no change notification, rescans only
    std::size_t folderLimit = 0;  // watch at most this many folders (0: as many as the system allows)
};

// A recording that is no longer tried until it changes.
struct SetAside {
    std::filesystem::path source;
    std::string reason;
    bool damaged = false; // its own fault; otherwise the tries ran out
    unsigned tries = 0;
};

struct WatchTotals {
    std::size_t converted = 0;
    std::size_t upToDate = 0;
    std::size_t passedOver = 0;
    std::size_t failedTries = 0; // failures that are tried again
    std::size_t givenUp = 0;     // recordings set aside, ever
    std::size_t waiting = 0;     // recordings not yet settled, or waiting for a try
    std::size_t rescans = 0;
    std::size_t watchedFolders = 0;
    std::vector<SetAside> setAside; // those set aside now, by path
};

struct WatchCallbacks {
    // Each conversion as it finishes (on a job's thread, one at a time).
    std::function<void(const Candidate&, const JobResult&)> finished;
    // A recording set aside, once.
    std::function<void(const SetAside&)> setAside;
    // A recording that was set aside has changed and is taken again.
    std::function<void(const std::filesystem::path&)> cleared;
    // Something the administrator should know once (the watch limit).
    std::function<void(const std::string&)> notice;
    // Every WatchSettings::summary, and once at the end.
    std::function<void(const WatchTotals&, bool last)> summary;
};

class Watcher {
public:
    Watcher(WatchSettings settings, const std::atomic<bool>& stopRequested, WatchCallbacks callbacks);
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Watches every folder below SOURCE; call before the catch-up run so
    // that nothing written during it is missed.
    void Start();
    // A result of the catch-up run (a -u run over SOURCE).
    void TookCatchUp(const Candidate& candidate, const JobResult& result);
    // Follows SOURCE until a stop; the totals at the end.
    WatchTotals Run();
    // Ends a wait at once (a stop). Safe from any thread and from a signal
    // handler on POSIX.
    void Wake() noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace corvane::batch
