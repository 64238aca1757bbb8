#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/console.h"
#include "cli/convert_command.h"
#include "cli/decode_command.h"
#include "cli/list_command.h"
#include "cli/options.h"
#include "cli/report_text.h"
#include "cli/scan_command.h"
#include "cli/verify_command.h"
#include "cli/watch_command.h"
#include "platform/file.h"
#include "platform/file_size_limit.h"
#include "platform/open_files.h"

namespace {

constexpr int kUsageError = 2;

// Help and version go to standard output; a write that fails there (a full
// disk, a closed pipe) is bad usage as well.
int PrintText(const std::string& text) {
    // fputs may only fill the buffer, so a full disk can first show at the flush; the outcome is
    // judged there.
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
    // A run with many jobs holds many files open at once.
    corvane::platform::RaiseOpenFileLimit();
    // A file-size limit fails the file under way, not the whole run.
    corvane::platform::FailWritesPastFileSizeLimit();
    const corvane::cli::ConsoleSession console;
    const std::vector<std::string> words = corvane::cli::ProgramArguments(argc, argv);
    const std::vector<std::string_view> args(words.begin(), words.end());
    if (!args.empty() && args[0] == "watch") {
        return corvane::cli::RunWatchCommand(std::span<const std::string_view>(args).subspan(1));
    }
    const auto parsed = corvane::cli::ParseCommandLine(args);
    if (const auto* error = std::get_if<corvane::cli::UsageError>(&parsed)) {
        const char* command = error->help == Action::DecodeHelp ? "decode"
                              : error->help == Action::ScanHelp ? "scan"
                              : error->help == Action::VerifyHelp ? "verify"
                              : error->help == Action::ListHelp   ? "list"
                                                                  : "";
        const std::string space = *command != '\0' ? " " : "";
        std::fprintf(stderr, "corvane2wav%s%s: %s\nTry 'corvane2wav %s%s--help'.\n", space.c_str(), command,
                     corvane::cli::DisplayText(error->message).c_str(), command, space.c_str());
        return kUsageError;
    }
    const auto& line = std::get<corvane::cli::CommandLine>(parsed);
    switch (line.action) {
    case Action::ConvertHelp: return PrintText(corvane::cli::ConvertUsage());
    case Action::DecodeHelp: return PrintText(corvane::cli::DecodeUsage());
    case Action::ScanHelp: return PrintText(corvane::cli::ScanUsage());
    case Action::VerifyHelp: return PrintText(corvane::cli::VerifyUsage());
    case Action::ListHelp: return PrintText(corvane::cli::ListUsage());
    case Action::List: return corvane::cli::RunList(line.list, corvane::cli::CatchStops());
    case Action::Verify: return corvane::cli::RunVerify(line.verify, corvane::cli::CatchStops());
    case Action::Scan: return corvane::cli::RunScan(line.scan, corvane::cli::CatchStops());
    case Action::Version: return PrintText("corvane2wav " CORVANE_VERSION "\n");
    case Action::Decode: return corvane::cli::RunDecode(line.decode);
    case Action::Convert: break;
    }
    return corvane::cli::RunConvert(line.convert, corvane::cli::CatchStops());
}
