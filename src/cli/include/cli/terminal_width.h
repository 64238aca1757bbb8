// The width of the terminal that shows standard error, for the progress
// line, and whether it changed.
#pragma once

#include <cstddef>
#include <optional>

namespace corvane::cli {

// The columns of one line: COLUMNS when it is set to a positive number,
// otherwise the terminal's own width (TIOCGWINSZ on standard error; the
// console window's width on Windows); none when neither is known.
std::optional<std::size_t> TerminalWidth();
// COLUMNS when it is set to a positive number; none otherwise. The first
// choice of TerminalWidth on every system.
std::optional<std::size_t> ColumnsVariable();

// Starts to notice resizes of the terminal (SIGWINCH; Windows needs
// nothing). Call once, before TerminalResized.
void WatchTerminalSize();
// True when the terminal may have been resized since the last call: after a
// SIGWINCH, or on Windows when the console's width is another than at the
// last call.
bool TerminalResized();

} // namespace corvane::cli
