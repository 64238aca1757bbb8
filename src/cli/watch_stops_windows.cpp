#include "cli/watch_stops.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

namespace corvane::cli {

struct WatchStops::State {
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::function<void()> wake;
};

namespace {

// The console's handler has no argument: the one watch of the process.
std::atomic<WatchStops::State*>& Current() {
    static std::atomic<WatchStops::State*> current{nullptr};
    return current;
}

} // namespace

} // namespace corvane::cli

namespace {

BOOL WINAPI OnConsoleEvent(DWORD event) {
    using corvane::cli::Current;
    auto* state = Current().load();
    if (!state) return FALSE;
    if (state->stop.exchange(true)) return FALSE; // the second: the default, which ends the program
    std::fputs("corvane2wav watch: stopping: the files under way are being finished, no new one is started; "
               "stop again to abort\n",
               stderr);
    {
        const std::lock_guard guard(state->lock);
        if (state->wake) state->wake();
    }
    // The console's close ends the process once the handler returns: wait
    // for the watch to finish the files under way (the system allows a few
    // seconds).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) ::Sleep(4500);
    return TRUE;
}

} // namespace

namespace corvane::cli {

WatchStops::WatchStops() : state_(std::make_unique<State>()) {
    Current().store(state_.get());
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

WatchStops::~WatchStops() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    Current().store(nullptr);
}

const std::atomic<bool>& WatchStops::Flag() const { return state_->stop; }

void WatchStops::OnStop(std::function<void()> wake) {
    const std::lock_guard guard(state_->lock);
    state_->wake = std::move(wake);
    if (state_->wake && state_->stop.load()) state_->wake();
}

} // namespace corvane::cli
