// scan --levels: every recording decoded (nothing written) for the levels
// of its channels, several recordings at once.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/report.h"

namespace corvane::cli {

// What decoding one recording for its levels gave: the levels, or why it
// could not be decoded.
struct MeasuredLevels {
    std::optional<convert::RecordingLevels> levels;
    std::string problem;
};

// Decodes `recordings` on `jobs` threads (0: the number of cores), in the
// order given; one not yet started when `stopRequested` is set is left
// without levels or problem.
std::vector<MeasuredLevels> MeasureLevels(std::span<const std::filesystem::path> recordings, bool allEncodings,
                                          unsigned jobs, const std::atomic<bool>& stopRequested);

// The levels for a person: "channel 1: peak -0.1 dBFS, RMS -20.4 dBFS,
// speech 71%, 12 clipped; channel 2 ...; channel 2 holds no speech".
std::string LevelsText(const convert::RecordingLevels& levels);

} // namespace corvane::cli
