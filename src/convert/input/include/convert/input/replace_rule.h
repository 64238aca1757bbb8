// What an output may replace at its path. Never a recording of the run's
// kinds; with every WAV encoding taken for recordings, though, two kinds of
// WAV file are known to be this program's own outputs and may go: one that
// carries the output mark, and the exact unmarked output that a run without
// every encoding wrote for the same G.729A or G.723.1 recording: its header
// and size, and its samples exactly those this run has just written (a PCM
// recording of the same length never is; the times do not count, which
// copies and coarse file systems change).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "convert/settings.h"
#include "convert/wave_header.h"
#include "platform/file.h"

namespace corvane::convert {

// The unmarked WAV output that converting a recording without every
// encoding gives: its header and its size.
struct UnmarkedOutput {
    WaveHeaderImage header;
    std::uint64_t size = 0;
    // The whole output of this run that is to take the name, once written:
    // a file there is the earlier output only when its audio is byte for
    // byte this one's. Before (empty), header and size tell only that it
    // may be, which the check before the rename settles.
    std::filesystem::path written;
};

struct ReplaceRule {
    RecordingKinds kinds = RecordingKinds::Speech;
    std::optional<UnmarkedOutput> earlier; // only with RecordingKinds::AllEncodings
    // The recording being converted, told by its identity: an output that
    // would take its place (a target folder that is the source folder) is
    // refused as such.
    std::optional<platform::FileIdentity> recording;
};

} // namespace corvane::convert
