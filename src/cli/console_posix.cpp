#include "cli/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace corvane::cli {

namespace {

// Only the signal handler writes it; it must be lock-free to be touched there.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
    if (stopRequested.exchange(true)) {
        // The second stop: die of the signal as if it had not been caught.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    const int savedErrno = errno;
    termios terminal{};
    // On a terminal the progress line is left as it stands.
    if (::tcgetattr(STDERR_FILENO, &terminal) == 0) (void)!::write(STDERR_FILENO, "\n", 1);
    (void)!::write(STDERR_FILENO, kStoppingText.data(), kStoppingText.size());
    errno = savedErrno;
}

} // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

ConsoleSession::ConsoleSession() = default;
ConsoleSession::~ConsoleSession() = default;

ProgressLine ProgressLineOnStandardError() {
    return ::isatty(STDERR_FILENO) ? ProgressLine::Escapes : ProgressLine::None;
}

const std::atomic<bool>& CatchStops() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // Interrupted reads and writes go on: the files under way must finish.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return stopRequested;
}

} // namespace corvane::cli
