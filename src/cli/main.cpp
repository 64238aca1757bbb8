#include <csignal>
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/convert_command.h"
#include "cli/decode_command.h"

namespace {

// Set by the first Ctrl-C: conversions under way finish, no new one starts.
// A second Ctrl-C ends the program at once (the handler resets itself).
std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int) { interrupted.store(true); }

void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "decode") {
        return corvane::cli::RunDecode(std::span<const std::string_view>(args).subspan(1));
    }
    for (const auto arg : args) {
        if (arg == "--") break;
        if (arg == "-h" || arg == "--help") {
            corvane::cli::PrintUsage();
            return 0;
        }
        if (arg == "--version") {
            std::printf("corvane2wav " CORVANE_VERSION "\n");
            return 0;
        }
    }
    CatchInterrupt();
    return corvane::cli::RunConvert(args, interrupted);
}
