/*
 * Converts paths to and from UTF-8, and orders and folds file names without regard to case. Both
 * conversions measure first and then fill a string of that size; input that is empty, longer than
 * INT_MAX or not convertible gives an empty result, so callers can't tell these cases apart.
 */
#include "platform/path.h"

#include <climits>

#include <windows.h>

namespace corvane::platform {

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int wideSize = static_cast<int>(wide.size());
    // The explicit length keeps the terminator out of the count, so `text` gets no trailing null.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, text.data(), size, nullptr, nullptr);
    return text;
}

std::filesystem::path Utf8ToPath(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int textSize = static_cast<int>(text.size());
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), textSize, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), textSize, wide.data(), size);
    return std::filesystem::path(std::move(wide));
}

bool FileNameLess(const std::filesystem::path& a, const std::filesystem::path& b) {
    // -1 marks both strings as null-terminated. A failed comparison returns 0 and so counts as
    // "not less".
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
}

std::wstring FoldedFileName(const std::filesystem::path& path) {
    // Upper case as the invariant locale folds it, the way the file
    // system's comparison of names folds them.
    const std::wstring& native = path.native();
    std::wstring folded(native.size(), L'\0');
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, native.c_str(),
                                       static_cast<int>(native.size()), folded.data(),
                                       static_cast<int>(folded.size()), nullptr, nullptr, 0);
    // An empty name or a failed mapping comes back as it was.
    if (length <= 0) return native;
    folded.resize(static_cast<std::size_t>(length));
    return folded;
}

} // namespace corvane::platform
