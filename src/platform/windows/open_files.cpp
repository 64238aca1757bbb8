#include "platform/open_files.h"

namespace corvane::platform {

// Files are Win32 handles, limited only by memory.
void RaiseOpenFileLimit() {}

std::optional<std::size_t> FreeFileSlots() { return std::nullopt; }

} // namespace corvane::platform
