// The mistakes a run is refused for before it starts, and how it says what
// it could not read: each a message for bad usage (exit status 2).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "cli/options.h"

namespace corvane::cli {

// "cannot read SOURCE 'x': <the system's reason>".
std::string CannotReadSource(const std::filesystem::path& source, const std::string& reason);

// SOURCE and TARGET name one folder (by any spelling, a link included):
// the outputs would land among the recordings.
std::optional<std::string> SameFolder(const std::filesystem::path& source, const std::filesystem::path& target);

// A single recording's TARGET file: without -f its extension (.wav, .flac,
// .opus, .mp3, in any case) chooses the format in `options`, as ffmpeg and
// sox do; with -f a known extension that says another format is refused.
// Any other extension keeps the format given (WAV by default).
std::optional<std::string> TakeFormatOfSingleOutput(const std::filesystem::path& target, ConvertOptions& options);

} // namespace corvane::cli
