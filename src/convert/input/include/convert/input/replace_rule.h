// What an output may replace at its path. Never a recording of the run's
// kinds; with every WAV encoding taken for recordings, though, two kinds of
// WAV file are known to be this program's own outputs and may go: one that
// carries the output mark, and the exact unmarked output that a run without
// every encoding wrote for the same G.729A or G.723.1 recording.
#pragma once

#include <cstdint>
#include <optional>

#include "convert/settings.h"
#include "convert/wave_header.h"
#include "platform/file.h"

namespace corvane::convert {

// The unmarked WAV output that converting a recording without every
// encoding gives: its header, its size and the recording's time it kept.
struct UnmarkedOutput {
    WaveHeaderImage header;
    std::uint64_t size = 0;
    platform::FileTime time{};
};

struct ReplaceRule {
    RecordingKinds kinds = RecordingKinds::Speech;
    std::optional<UnmarkedOutput> earlier; // only with RecordingKinds::AllEncodings
};

} // namespace corvane::convert
