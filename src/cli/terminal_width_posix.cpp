#include "cli/terminal_width.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

namespace corvane::cli {

namespace {

// Set by the signal handler, taken by TerminalResized.
std::atomic<bool> resized{false};

extern "C" void OnResize(int) { resized.store(true); }

} // namespace

std::optional<std::size_t> TerminalWidth() {
    if (const auto columns = ColumnsVariable()) return columns;
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return std::size_t{size.ws_col};
    return std::nullopt;
}

void WatchTerminalSize() {
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &action, nullptr);
}

bool TerminalResized() { return resized.exchange(false); }

} // namespace corvane::cli
