// What the Windows side of the platform layer shares: error codes and the
// path form handed to the system.
#pragma once

#include <filesystem>
#include <string>

#include <windows.h>

namespace corvane::platform::windows {

// The platform layer's code for a Win32 error: its errno value where it has
// one, else the Win32 code negated.
int CodeOf(DWORD error);
inline int LastCode() { return CodeOf(::GetLastError()); }

// `path` as the system is handed it: made absolute and given the \\?\ form
// (\\?\UNC\ for a network share), so that no length limit of 260 applies.
// Devices (\\.\) and paths already in that form are left as they are; so is
// a path the system cannot make absolute.
std::wstring SystemPath(const std::filesystem::path& path);

} // namespace corvane::platform::windows
