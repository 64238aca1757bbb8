#include "cli/terminal_width.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>

namespace corvane::cli {

namespace {

// The width TerminalResized saw last.
std::atomic<std::size_t> lastWidth{0};

std::optional<std::size_t> ConsoleWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return std::nullopt;
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width <= 0) return std::nullopt;
    return static_cast<std::size_t>(width);
}

} // namespace

std::optional<std::size_t> TerminalWidth() {
    if (const auto columns = ColumnsVariable()) return columns;
    return ConsoleWidth();
}

void WatchTerminalSize() { lastWidth.store(ConsoleWidth().value_or(0)); }

bool TerminalResized() {
    const std::size_t width = ConsoleWidth().value_or(0);
    return lastWidth.exchange(width) != width;
}

} // namespace corvane::cli
