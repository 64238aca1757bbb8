// An output path that holds something other than a file: a device, a FIFO,
// a socket or a folder is never replaced by an output.
#pragma once

#include <filesystem>
#include <optional>

#include "convert/result.h"

namespace corvane::convert {

// Why no output may take `path`: it names (itself or through a symbolic
// link) anything but a regular file: "<path> is not a regular file: a
// character device". Nothing when it names a regular file or nothing at all
// (a dangling link included: the link itself is what an output replaces).
std::optional<Failure> NotARegularFile(const std::filesystem::path& path);
// The same for what status() found at `path`.
std::optional<Failure> NotARegularFile(const std::filesystem::path& path, std::filesystem::file_type type);

} // namespace corvane::convert
