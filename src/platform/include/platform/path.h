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

// Names as the file system compares them. Windows file systems ignore case
// (as the invariant locale folds it), so there paths that differ only in
// case are one file; elsewhere every byte counts.
// True when `a` comes before `b` in that comparison: paths that name one
// file find neither before the other.
bool FileNameLess(const std::filesystem::path& a, const std::filesystem::path& b);
// The path's own text, folded so that paths that name one file have one text.
std::filesystem::path::string_type FoldedFileName(const std::filesystem::path& path);

} // namespace corvane::platform
