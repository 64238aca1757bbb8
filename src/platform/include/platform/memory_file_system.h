// Whether a folder lives on a file system held in memory alone (a tmpfs or
// a ramfs): nothing written there outlives the system, so a sync there
// keeps nothing and waits on nothing.
#pragma once

#include <filesystem>

namespace corvane::platform {

// False where it cannot be told, and always on Windows.
bool HeldInMemory(const std::filesystem::path& folder);

} // namespace corvane::platform
