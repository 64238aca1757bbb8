// The names of a recording's outputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "convert/settings.h"

namespace corvane::convert {

// The name of a recording's output. `channel` 0 names the one output of a
// recording written whole: the recording's own name for WAV, with the
// extension .flac, .opus or .mp3 in place of its own for the other formats
// (call.WAV -> call.flac). 1 and 2 name the outputs of the first and second
// channel of a two-channel recording that settings.splitChannels splits:
// "<stem>-1<ext>" and "<stem>-2<ext>" with that extension ("call.WAV":
// "call-1.WAV", "call-2.WAV"; as FLAC "call-1.flac", "call-2.flac"). The
// engine keys its collision rule on these names, the converter writes to
// them and the report shows them, so every output naming rule belongs here.
std::filesystem::path OutputFileName(const std::filesystem::path& fileName, const ConversionSettings& settings,
                                     unsigned channel = 0);

// The names of the outputs of a recording named `fileName` that has
// `channels` channels, in channel order: two when settings.splitChannels
// splits a two-channel recording, one otherwise.
std::vector<std::filesystem::path> OutputFileNames(const std::filesystem::path& fileName,
                                                   const ConversionSettings& settings, std::uint16_t channels);

// Every name an output of a recording named `fileName` may get, whatever
// its channel count: its own name and, with settings.splitChannels, both
// channel names.
std::vector<std::filesystem::path> PossibleOutputFileNames(const std::filesystem::path& fileName,
                                                           const ConversionSettings& settings);

} // namespace corvane::convert
