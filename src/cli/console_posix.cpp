#include "cli/console.h"

#include <locale.h>
#include <termios.h>
#include <unistd.h>
#include <wchar.h>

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

// wcwidth answers in the calling thread's locale: the widths come from a
// UTF-8 one, made once, whatever locale the program runs in. (In the "C"
// locale wcwidth knows no character above ASCII.)
locale_t Utf8Locale() {
    static const locale_t utf8 = [] {
        const locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        return made != locale_t{} ? made : ::newlocale(LC_CTYPE_MASK, "", locale_t{});
    }();
    return utf8;
}

// wcwidth takes a code point.
static_assert(sizeof(wchar_t) == sizeof(char32_t));

} // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

ConsoleSession::ConsoleSession() = default;
ConsoleSession::~ConsoleSession() = default;

ProgressLine ProgressLineOnStandardError() {
    return ::isatty(STDERR_FILENO) ? ProgressLine::Escapes : ProgressLine::None;
}

std::size_t TerminalColumns(char32_t codePoint) {
    const locale_t utf8 = Utf8Locale();
    const locale_t previous = utf8 != locale_t{} ? ::uselocale(utf8) : locale_t{};
    const int columns = ::wcwidth(static_cast<wchar_t>(codePoint));
    if (previous != locale_t{}) ::uselocale(previous);
    // Not printable or not known here: a terminal shows one replacement mark.
    return columns < 0 ? 1 : static_cast<std::size_t>(columns);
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
