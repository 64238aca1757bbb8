#include "cli/console.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace corvane::cli {

namespace {

std::atomic<bool> stopRequested{false};

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

std::string ToUtf8(const wchar_t* text) {
    const int length = static_cast<int>(std::wcslen(text));
    if (length == 0) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

// Runs on a thread of its own that the system starts for each key.
BOOL WINAPI OnStopKey(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // The second stop: the default handler ends the process at once.
    if (stopRequested.exchange(true)) return FALSE;
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    // On a console the progress line is left as it stands.
    if (IsConsole(error)) ::WriteFile(error, "\n", 1, &written, nullptr);
    ::WriteFile(error, kStoppingText.data(), static_cast<DWORD>(kStoppingText.size()), &written, nullptr);
    return TRUE;
}

} // namespace

std::vector<std::string> ProgramArguments(int, char**) {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> words(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                                &::LocalFree);
    std::vector<std::string> args;
    for (int i = 1; words && i < count; ++i) args.push_back(ToUtf8(words.get()[i]));
    return args;
}

ConsoleSession::ConsoleSession() {
    // The reports are the same bytes as on other systems: no "\r\n".
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Names are UTF-8 inside; a console shows them only in its UTF-8 code page.
    if (IsConsole(::GetStdHandle(STD_OUTPUT_HANDLE)) || IsConsole(::GetStdHandle(STD_ERROR_HANDLE))) {
        savedOutputCodePage_ = ::GetConsoleOutputCP();
        if (!::SetConsoleOutputCP(CP_UTF8)) savedOutputCodePage_ = 0;
    }
}

ConsoleSession::~ConsoleSession() {
    std::fflush(stdout);
    std::fflush(stderr);
    // The console outlives the program: its code page goes back as it was.
    if (savedOutputCodePage_ != 0) ::SetConsoleOutputCP(savedOutputCodePage_);
}

ProgressLine ProgressLineOnStandardError() {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error == INVALID_HANDLE_VALUE || error == nullptr || !::GetConsoleMode(error, &mode)) {
        return ProgressLine::None;
    }
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
        ::SetConsoleMode(error, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        return ProgressLine::Escapes;
    }
    return ProgressLine::Plain;
}

const std::atomic<bool>& CatchStops() {
    ::SetConsoleCtrlHandler(OnStopKey, TRUE);
    return stopRequested;
}

std::size_t TerminalColumns(char32_t codePoint) {
    // Windows has no wcwidth: the blocks of East Asian Wide and Fullwidth
    // characters that names use, as the console shows them.
    constexpr std::pair<char32_t, char32_t> kWide[] = {
        {0x1100, 0x115F},   // Hangul Jamo initials
        {0x2E80, 0x303E},   // CJK radicals, punctuation
        {0x3041, 0x33FF},   // kana, CJK compatibility
        {0x3400, 0x4DBF},   // CJK extension A
        {0x4E00, 0x9FFF},   // CJK unified ideographs
        {0xA000, 0xA4CF},   // Yi
        {0xAC00, 0xD7A3},   // Hangul syllables
        {0xF900, 0xFAFF},   // CJK compatibility ideographs
        {0xFF00, 0xFF60},   // fullwidth forms
        {0x20000, 0x3FFFD}, // CJK extensions B and later
    };
    for (const auto& [first, last] : kWide) {
        if (codePoint >= first && codePoint <= last) return 2;
    }
    return 1;
}

} // namespace corvane::cli
