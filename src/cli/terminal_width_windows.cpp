#include "cli/terminal_width.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>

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
    if (const char* columns = std::getenv("COLUMNS"); columns != nullptr && *columns != '\0') {
        std::size_t value = 0;
        const char* end = columns + std::strlen(columns);
        const auto [stop, error] = std::from_chars(columns, end, value);
        if (error == std::errc{} && stop == end && value > 0) return value;
    }
    return ConsoleWidth();
}

void WatchTerminalSize() { lastWidth.store(ConsoleWidth().value_or(0)); }

bool TerminalResized() {
    const std::size_t width = ConsoleWidth().value_or(0);
    return lastWidth.exchange(width) != width;
}

} // namespace corvane::cli
