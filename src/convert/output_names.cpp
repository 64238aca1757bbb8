/*
 * Derives output names from a recording's name and the settings, without looking at the disk.
 * OutputFileName does the naming; the two list functions decide which channels to ask it for,
 * where channel 0 stands for an output that is not split.
 */
#include "convert/output_names.h"

#include <string>

#include "output_plan.h"

namespace corvane::convert {

std::filesystem::path OutputFileName(const std::filesystem::path& fileName, const ConversionSettings& settings,
                                     unsigned channel) {
    // A WAV output keeps the name's extension; the others take their own
    // in its place.
    std::filesystem::path extension = fileName.extension();
    if (settings.format != OutputFormat::Wav) {
        extension = settings.format == OutputFormat::Flac   ? ".flac"
                    : settings.format == OutputFormat::Opus ? ".opus"
                                                            : ".mp3";
    }
    if (channel == 0) {
        std::filesystem::path name = fileName;
        if (settings.format != OutputFormat::Wav) name.replace_extension(extension);
        return name;
    }
    // A channel of a split recording: "-1" or "-2" after the stem.
    std::filesystem::path name = fileName.stem();
    // Built from the stem, so the folder is put back at the end: "calls/a.wav" as FLAC, channel 2,
    // becomes "calls/a-2.flac".
    name += "-";
    name += std::to_string(channel);
    name += extension;
    return fileName.parent_path() / name;
}

// A recording with one channel keeps the plain name even when splitting is asked for.
std::vector<std::filesystem::path> OutputFileNames(const std::filesystem::path& fileName,
                                                   const ConversionSettings& settings, std::uint16_t channels) {
    if (!Split(channels, settings)) return {OutputFileName(fileName, settings)};
    return {OutputFileName(fileName, settings, 1), OutputFileName(fileName, settings, 2)};
}

// For callers without a channel count: when splitting, "a.wav" gives "a.wav", "a-1.wav" and
// "a-2.wav", since one channel or two decides which are used.
std::vector<std::filesystem::path> PossibleOutputFileNames(const std::filesystem::path& fileName,
                                                           const ConversionSettings& settings) {
    std::vector<std::filesystem::path> names{OutputFileName(fileName, settings)};
    if (settings.splitChannels) {
        for (const auto& name : OutputFileNames(fileName, settings, 2)) names.push_back(name);
    }
    return names;
}

} // namespace corvane::convert
