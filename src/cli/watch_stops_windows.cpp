#include "cli/watch_stops.h"

#include <windows.h>

#include <cstdio>

#include "watch_stop_state.h"

namespace corvane::cli {

struct WatchStops::State : WatchStopState {};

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
    std::fwrite(corvane::cli::kWatchStoppingText.data(), 1, corvane::cli::kWatchStoppingText.size(), stderr);
    state->Wake();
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

void WatchStops::OnStop(std::function<void()> wake) { state_->SetWake(std::move(wake)); }

} // namespace corvane::cli
