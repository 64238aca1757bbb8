// What the command line needs from the system it runs on: its arguments,
// the console, and the stop keys (Ctrl-C). One implementation per system.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::cli {

// The arguments after the program's name, in UTF-8. On Windows they come from
// the wide command line (argv holds them in the ANSI code page, where a
// Chinese name is lost); elsewhere they are argv's bytes as they are.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Sets up the standard streams for the program's lifetime. On Windows text
// goes out as it is written (no "\r\n" for "\n"), and a console shows UTF-8
// (its code page is put back at the end).
class ConsoleSession {
public:
    ConsoleSession();
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

private:
    unsigned savedOutputCodePage_ = 0;
};

// How a progress line can be drawn on standard error.
enum class ProgressLine {
    None,    // not a terminal: no progress line
    Plain,   // a console without escape sequences: "\r" and spaces
    Escapes, // a terminal that erases with "\033[K"
};
ProgressLine ProgressLineOnStandardError();

// The columns a terminal gives a character: 2 for wide East Asian ones, 0 for
// combining marks, otherwise 1. The system's own widths where it has them
// (wcwidth in a UTF-8 locale); Windows has none, and its console shows the
// common East Asian wide blocks two columns wide.
std::size_t TerminalColumns(char32_t codePoint);

// The text the first stop prints on standard error.
inline constexpr std::string_view kStoppingText =
    "corvane2wav: stopping: the files under way are being finished, no new one is started; "
    "press Ctrl-C again to abort\n";

// Catches the stop keys (Ctrl-C, and SIGTERM or Ctrl-Break): the first sets
// the returned flag and says so on standard error (the conversions under way
// finish, no new one starts); the second ends the program at once.
const std::atomic<bool>& CatchStops();

} // namespace corvane::cli
