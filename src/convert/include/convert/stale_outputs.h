// The sweep of temporary files that runs killed part-way left behind.
#pragma once

#include <cstddef>
#include <filesystem>

namespace corvane::convert {

// The temporary file of a writer that is running holds an exclusive
// advisory lock for its whole life. A temporary file whose lock can be taken
// was left behind by a run that ended without cleaning up (killed, or the
// machine went down).
//
// Removes such left-behind temporary files from `folder`: only files named
// exactly as a writer names them (".<name>.<8 hex digits>.part"), whose lock
// can be taken, and which are not recordings. Nothing else in the folder is
// touched, nor anything below it. Returns how many were removed.
std::size_t RemoveStaleTemporaryFiles(const std::filesystem::path& folder);

} // namespace corvane::convert
