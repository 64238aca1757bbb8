#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/convert_command.h"
#include "cli/decode_command.h"
#include "cli/options.h"
#include "cli/report_text.h"
#include "platform/file.h"

namespace {

constexpr int kUsageError = 2;

// Set by the first Ctrl-C or SIGTERM: the conversions under way finish, no
// new one starts. The second one ends the program at once. Only the signal
// handler writes it; it must be lock-free to be touched there.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr std::string_view kStopping =
    "corvane2wav: stopping: the files under way are being finished, no new one is started; "
    "press Ctrl-C again to abort\n";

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
    (void)!::write(STDERR_FILENO, kStopping.data(), kStopping.size());
    errno = savedErrno;
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // Interrupted reads and writes go on: the files under way must finish.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Help and version go to standard output; a write that fails there (a full
// disk, a closed pipe) is bad usage as well.
int PrintText(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (const int error = corvane::cli::FlushStandardOutput(); error != 0) {
        std::fprintf(stderr, "corvane2wav: cannot write to standard output: %s\n",
                     corvane::platform::ErrorText(error).c_str());
        return kUsageError;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    using corvane::cli::Action;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto parsed = corvane::cli::ParseCommandLine(args);
    if (const auto* error = std::get_if<corvane::cli::UsageError>(&parsed)) {
        const bool decode = error->help == Action::DecodeHelp;
        std::fprintf(stderr, "corvane2wav%s: %s\nTry 'corvane2wav %s--help'.\n", decode ? " decode" : "",
                     corvane::cli::DisplayText(error->message).c_str(), decode ? "decode " : "");
        return kUsageError;
    }
    const auto& line = std::get<corvane::cli::CommandLine>(parsed);
    switch (line.action) {
    case Action::ConvertHelp: return PrintText(corvane::cli::ConvertUsage());
    case Action::DecodeHelp: return PrintText(corvane::cli::DecodeUsage());
    case Action::Version: return PrintText("corvane2wav " CORVANE_VERSION "\n");
    case Action::Decode: return corvane::cli::RunDecode(line.decode);
    case Action::Convert: break;
    }
    CatchStopSignals();
    return corvane::cli::RunConvert(line.convert, stopRequested);
}
