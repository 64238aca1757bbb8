#include "platform/memory_file_system.h"

namespace corvane::platform {

// Windows has no file system held in memory alone among its own (a RAM disk
// driver presents itself as NTFS or FAT): every folder is synced.
bool HeldInMemory(const std::filesystem::path&) { return false; }

} // namespace corvane::platform
