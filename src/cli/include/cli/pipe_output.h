// `corvane2wav [options] RECORDING -`: the one output of a recording on
// standard output, for a pipe (a Kaldi wav.scp line, sox, a transcriber
// reading WAV from its input).
//
// The output is written whole first, to a file in the system's temporary
// folder, and then copied to standard output and removed, so that what
// comes out is byte for byte the file a run writes: a WAV header with its
// final sizes (also for a recording whose header was never completed, whose
// audio is taken to the end of the file as in every run), or a complete
// FLAC, Opus or MP3 stream. Nothing else goes to standard output; a failure
// is said on standard error, and then nothing is written there.
#pragma once

#include "cli/options.h"

namespace corvane::cli {

// Exit status 0 converted and written, 1 the recording failed (or standard
// output could not take it), 2 bad usage or RECORDING unreadable.
int RunToStandardOutput(const ConvertOptions& options);

} // namespace corvane::cli
