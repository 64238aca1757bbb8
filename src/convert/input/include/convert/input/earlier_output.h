// An unmarked WAV file at an output path that is provably the output an
// earlier run without every encoding wrote for the same recording.
#pragma once

#include <cstdint>
#include <span>

#include "convert/input/replace_rule.h"
#include "platform/file.h"

namespace corvane::convert {

// Whether `file` (whose first bytes are `start`) is `earlier`: its size and
// header, and, once this run's output is written (earlier.written), its
// audio byte for byte that output's. Raises FileError when a file cannot
// be read.
bool IsEarlierOutput(platform::InputFile& file, std::span<const std::uint8_t> start, const UnmarkedOutput& earlier);

} // namespace corvane::convert
