// Path text: UTF-8 inside the program, the system's own form at its edge.
//
// On POSIX systems a path is a string of bytes and both conversions copy
// them unchanged (names that are not valid UTF-8 survive the round trip). On
// Windows a path is UTF-16: these convert between it and UTF-8, an invalid
// sequence becoming U+FFFD. Use them wherever a path meets text (messages,
// listings, command-line arguments) instead of path::string() or a path
// built from a std::string, which on Windows go through the ANSI code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::platform {

std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path Utf8ToPath(std::string_view text);

} // namespace corvane::platform
