// The making of an output folder.
#pragma once

#include <filesystem>

#include "convert/result.h"

namespace corvane::convert {

// Creates every missing folder along `path`. The result is that of the last
// folder creation: success only when the whole path was made as a new
// folder; otherwise the system's error of the creation that failed (EEXIST
// when the folder is there already).
Status CreateFolderPath(const std::filesystem::path& path);

} // namespace corvane::convert
