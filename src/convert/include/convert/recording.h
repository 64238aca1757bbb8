// Converts one call recording (RIFF/WAVE with G.729A or G.723.1 speech, one
// or two channels) into one standard WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "convert/settings.h"

namespace corvane::convert {

enum class ConvertOutcome {
    Converted,
    NotARecording, // a sound WAV file of another format (e.g. already PCM): passed over
    Failed,
    UpToDate, // an update run found its output no older than it: not converted
};

struct ConvertReport {
    ConvertOutcome outcome = ConvertOutcome::Failed;
    std::string reason;  // why it was passed over or failed; notes on success
    std::uint64_t inputBytes = 0;
    std::uint64_t outputBytes = 0; // audio bytes written (compressed formats: the whole file)
    std::uint32_t decoderWarnings = 0; // G.729A LSP warnings (odd but decodable frames)

    bool Converted() const { return outcome == ConvertOutcome::Converted; }
};

// The output goes to outputFolder / fileName, written whole or not at all.
// Converted when the data chunk was converted to its end and the output is
// in place; otherwise the recording was passed over, refused or abandoned,
// or the output could not be written, and the reason says which and why.
// Faults of files never escape as exceptions.
// The name of the output of a recording named `fileName`: the same name for
// WAV, with the extension .flac, .opus or .mp3 in place of its own for the
// other formats (call.WAV -> call.flac).
// The engine keys its collision rule on it and the converter writes to it,
// so every output naming rule belongs here.
std::filesystem::path OutputFileName(const std::filesystem::path& fileName, const ConversionSettings& settings);

// True when the output at `outputPath` is no older than the recording at
// `sourcePath` (as `cp -u` decides): the source is a recording, the output
// a regular file that is not one (a recording there is never taken for an
// output). The times are compared as the file system holds them; an output
// given the recording's time is equal to it, so up to date.
bool OutputIsUpToDate(const std::filesystem::path& sourcePath, const std::filesystem::path& outputPath);

ConvertReport ConvertRecording(const std::filesystem::path& sourcePath, const std::filesystem::path& fileName,
                               const std::filesystem::path& outputFolder, const ConversionSettings& settings);

} // namespace corvane::convert
