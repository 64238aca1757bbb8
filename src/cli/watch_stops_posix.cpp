#include "cli/watch_stops.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "cli/console.h"
#include "watch_stop_state.h"

namespace corvane::cli {

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR2); // the end of the program: the waiting thread leaves
    return set;
}

} // namespace

// The signals are blocked in every thread and taken by one that waits for
// them: no handler runs in the middle of a conversion.
struct WatchStops::State : WatchStopState {
    sigset_t previous{};
    std::thread waiter;
};

WatchStops::WatchStops() : state_(std::make_unique<State>()) {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, &state_->previous);
    State* state = state_.get();
    state_->waiter = std::thread([state, set] {
        for (bool stopping = false;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) continue;
            if (signal == SIGUSR2) return;
            if (stopping) {
                // The second stop: die of the signal as if it had not been caught.
                pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
                std::signal(signal, SIG_DFL);
                std::raise(signal);
                _exit(128 + signal);
            }
            stopping = true;
            state->stop.store(true);
            (void)!::write(STDERR_FILENO, kWatchStoppingText.data(), kWatchStoppingText.size());
            state->Wake();
        }
    });
}

WatchStops::~WatchStops() {
    pthread_kill(state_->waiter.native_handle(), SIGUSR2);
    state_->waiter.join();
    pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
}

const std::atomic<bool>& WatchStops::Flag() const { return state_->stop; }

void WatchStops::OnStop(std::function<void()> wake) { state_->SetWake(std::move(wake)); }

} // namespace corvane::cli
