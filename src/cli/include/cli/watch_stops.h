// The stops of a watch: SIGTERM, SIGINT and SIGHUP (on Windows Ctrl-C,
// Ctrl-Break and the console's close). The first sets the flag, says so on
// standard error and wakes the watch; the second ends the program at once.
// One implementation per system.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace corvane::cli {

class WatchStops {
public:
    // Before any thread is started.
    WatchStops();
    ~WatchStops();
    WatchStops(const WatchStops&) = delete;
    WatchStops& operator=(const WatchStops&) = delete;

    const std::atomic<bool>& Flag() const;
    // Called (on another thread) at the first stop.
    void OnStop(std::function<void()> wake);

    struct State; // public for the console handler of Windows, which gets no argument

private:
    std::unique_ptr<State> state_;
};

} // namespace corvane::cli
