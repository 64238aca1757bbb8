#include "platform/memory_file_system.h"

#include <sys/vfs.h>

namespace corvane::platform {

namespace {

// The file system types of <linux/magic.h>.
constexpr unsigned long kTmpfsMagic = 0x01021994;
constexpr unsigned long kRamfsMagic = 0x858458f6;

} // namespace

bool HeldInMemory(const std::filesystem::path& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == kTmpfsMagic || type == kRamfsMagic;
}

} // namespace corvane::platform
