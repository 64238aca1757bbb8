#include "platform/folder_traits.h"

#include "platform/path.h"

namespace corvane::platform {

// Windows file systems fold names as the invariant locale does, and so
// does every comparison of output names here.
std::wstring CaseFoldedName(const std::filesystem::path& path) { return FoldedFileName(path); }

} // namespace corvane::platform
