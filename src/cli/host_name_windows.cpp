#include "cli/host_name.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>

#include "platform/path.h"

namespace corvane::cli {

std::string HostName() {
    wchar_t name[256] = {};
    DWORD size = 255;
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return {};
    return platform::PathToUtf8(std::filesystem::path(std::wstring(name, size)));
}

} // namespace corvane::cli
