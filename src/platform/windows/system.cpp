/*
 * Translates Win32 errors into the platform layer's codes and texts, and turns paths into the long
 * form given to the system. CodeOf and ErrorText read one table in opposite directions. The sign
 * of a code tells ErrorText whether it holds an errno value or a negated Win32 error, so an error
 * outside the table keeps its own number and message.
 */
#include "system.h"

#include <cerrno>
#include <system_error>

#include "platform/file.h"
#include "platform/path.h"

namespace corvane::platform {

namespace windows {

namespace {

struct Mapping {
    DWORD error;
    int code;
};

// The Win32 errors that callers know by their errno value. The first entry
// of a code gives its text.
constexpr Mapping kMappings[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EWOULDBLOCK},
    {ERROR_LOCK_VIOLATION, EWOULDBLOCK},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_IO_DEVICE, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_WRITE_FAULT, EIO},
    {ERROR_CRC, EIO},
    {ERROR_NOT_READY, EIO},
};

// The system's message for a Win32 error, in UTF-8, without the line end
// and closing full stop it comes with.
std::string SystemMessage(DWORD error) {
    // A message that does not fit makes the call return 0, which leads to the numbered text below.
    wchar_t buffer[512];
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                          0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    std::wstring text(buffer, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'.' || text.back() == L'\x3002')) {
        text.pop_back();
    }
    if (text.empty()) return "Windows error " + std::to_string(error);
    return PathToUtf8(std::filesystem::path(std::move(text)));
}

} // namespace

int CodeOf(DWORD error) {
    for (const Mapping& m : kMappings) {
        if (m.error == error) return m.code;
    }
    // For example, 87 is not in the table and becomes -87, which ErrorText turns back into 87.
    return -static_cast<int>(error);
}

std::wstring SystemPath(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.empty() || text.starts_with(LR"(\\?\)") || text.starts_with(LR"(\\.\)")) return text;
    const DWORD size = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (size == 0) return text;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
    // On success the length excludes the terminator. A value of `size` or more means the path no
    // longer fits, as when the current directory changed between the two calls.
    if (length == 0 || length >= size) return text;
    full.resize(length);
    if (full.starts_with(LR"(\\?\)") || full.starts_with(LR"(\\.\)")) return full;
    // \\server\share\a becomes \\?\UNC\server\share\a, so the two leading backslashes are dropped
    // first.
    if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
    return LR"(\\?\)" + full;
}

} // namespace windows

std::string ErrorText(int code) {
    if (code < 0) return windows::SystemMessage(static_cast<DWORD>(-code));
    // EACCES, for example, gets the message of ERROR_ACCESS_DENIED, which stands before
    // ERROR_NETWORK_ACCESS_DENIED.
    for (const windows::Mapping& m : windows::kMappings) {
        if (m.code == code) return windows::SystemMessage(m.error);
    }
    return std::generic_category().message(code);
}

} // namespace corvane::platform
