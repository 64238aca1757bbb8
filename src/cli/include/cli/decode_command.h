#pragma once

#include "cli/options.h"

namespace corvane::cli {

// `corvane2wav decode --codec g729a|g7231 INPUT OUTPUT.wav`: decodes a
// headerless frame stream into a 16-bit mono 8000 Hz WAV file. OUTPUT that is
// INPUT (the same file under any name) is refused with status 2.
int RunDecode(const DecodeOptions& options);

} // namespace corvane::cli
