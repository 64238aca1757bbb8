// What the writing side asks before it replaces or removes a file. Only
// reading a file tells a recording from an earlier output, and the writing
// side reads none: its caller answers, by the reading side's rules
// (convert/recording_guard.h).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "convert/result.h"
#include "platform/file.h"

namespace corvane::convert {

// Why no output may take `path` (what stands there must stay), or nothing
// when it may go. Asked when an output is opened (`written` empty) and again
// right before it is put in place, with `written` the whole file that is to
// take the name.
using ReplaceCheck =
    std::function<std::optional<Failure>(const std::filesystem::path& path, const std::filesystem::path& written)>;

// Whether `file`, a temporary file left behind and now open and locked, is
// a recording, which is never removed. May raise platform::FileError: the
// file is kept then.
using RecordingCheck = std::function<bool(platform::InputFile& file)>;

} // namespace corvane::convert
