#pragma once

#include <span>
#include <string_view>

namespace corvane::cli {

// `corvane2wav decode --codec g729a|g7231 INPUT OUTPUT.wav`: decodes a
// headerless frame stream into a 16-bit mono 8000 Hz WAV file.
int RunDecode(std::span<const std::string_view> args);

} // namespace corvane::cli
