#include "output_folder.h"

#include <cerrno>

#include "platform/folder.h"

namespace corvane::convert {

Status CreateFolderPath(const std::filesystem::path& path) {
    // From the end: an output folder is nearly always there already, and
    // then one call finds it, however deep it lies.
    Status own = platform::CreateFolder(path);
    if (own) return own;
    const std::filesystem::path parent = path.parent_path();
    if (own.Error().code == ENOENT && !parent.empty() && parent.native().size() < path.native().size()) {
        // A folder above that cannot be made is the reason.
        if (Status above = CreateFolderPath(parent); !above && above.Error().code != EEXIST) return above;
        own = platform::CreateFolder(path);
    }
    return own;
}

} // namespace corvane::convert
