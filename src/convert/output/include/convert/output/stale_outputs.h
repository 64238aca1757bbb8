// The sweep of temporary files that runs killed part-way left behind.
#pragma once

#include <cstddef>
#include <filesystem>

#include "convert/output/replace_check.h"

namespace corvane::convert {

// The temporary file of a writer that is running holds an exclusive
// advisory lock for its whole life. A temporary file whose lock can be taken
// was left behind by a run that ended without cleaning up (killed, or the
// machine went down).
//
// Removes such left-behind temporary files from `folder`: only files named
// exactly as a writer names them (".<name>.<8 hex digits>.part"), whose lock
// can be taken, and which `isRecording` does not take for a recording.
// Nothing else in the folder is touched, nor anything below it. Returns how
// many were removed. `heldNothingElse`, when given, is set to whether the
// folder held nothing but temporary files, or was not there.
std::size_t SweepStaleTemporaryFiles(const std::filesystem::path& folder, const RecordingCheck& isRecording,
                                     bool* heldNothingElse = nullptr);

} // namespace corvane::convert
