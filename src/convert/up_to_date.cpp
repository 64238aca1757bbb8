#include "convert/up_to_date.h"

#include <algorithm>
#include <array>

#include "convert/output_names.h"
#include "output_plan.h"
#include "recording_header.h"
#include "platform/file.h"

namespace corvane::convert {

namespace {

// The channel count of a G.729A or G.723.1 recording, 0 for any other file.
std::uint16_t SpeechChannels(platform::InputFile& file) {
    const auto header = ReadRecordingHeader(file);
    return header && IsSpeechFormat(header->formatTag) ? std::max<std::uint16_t>(header->channels, 1) : 0;
}

} // namespace

std::optional<std::uint16_t> RecordingChannels(const std::filesystem::path& sourcePath) {
    auto source = platform::InputFile::Open(sourcePath);
    if (!source) return std::nullopt;
    try {
        // A recording whose audio cannot be found is refused before it has
        // outputs, as one with another channel count is.
        const auto header = ReadRecordingHeader(*source);
        if (header && IsSpeechFormat(header->formatTag) && header->data &&
            (header->channels == 1 || header->channels == 2)) {
            return header->channels;
        }
    } catch (const platform::FileError&) {
    }
    return std::nullopt;
}

bool MayBeRecording(const std::filesystem::path& sourcePath) {
    const ExistingFile kind = ClassifyExistingFile(sourcePath);
    return kind == ExistingFile::Recording || kind == ExistingFile::Unreadable;
}

std::optional<std::vector<std::filesystem::path>> UpToDateOutputs(const std::filesystem::path& sourcePath,
                                                                  const std::filesystem::path& outputFolder,
                                                                  const std::filesystem::path& fileName,
                                                                  const ConversionSettings& settings) {
    // Missing, not a regular file, or unreadable: not up to date.
    auto source = platform::InputFile::Open(sourcePath);
    if (!source) return std::nullopt;
    std::vector<std::filesystem::path> outputs;
    try {
        // Only a recording that a run converts has an output: anything else
        // is left to the conversion to pass over (or to fail), as in a full
        // run.
        const auto header = ReadRecordingHeader(*source);
        if (!header || !IsSpeechFormat(header->formatTag) || !header->data) return std::nullopt;
        const std::uint16_t channels = header->channels;
        if (channels != 1 && channels != 2) return std::nullopt;
        const bool wav = settings.format == OutputFormat::Wav;
        const Plan plan =
            PlanFor(*header->data, source->Size(), header->formatTag == kFormatTagG729A, channels, settings);
        if (wav && plan.outputBytes > kLargestWaveData) return std::nullopt;
        const auto wavHeader = WaveHeader(WavFormat(OutputChannels(channels, settings), settings.encoding),
                                          static_cast<std::uint32_t>(plan.outputBytes));
        const auto sourceTime = source->ModificationTime();
        const auto sourceIdentity = source->Identity();
        for (const auto& name : OutputFileNames(fileName, settings, channels)) {
            auto output = platform::InputFile::Open(outputFolder / name);
            if (!output || output->ModificationTime() != sourceTime || output->Identity() == sourceIdentity) {
                return std::nullopt;
            }
            if (wav) {
                // Exactly the header and length the conversion writes (which
                // also tells it from a recording).
                std::array<std::uint8_t, kWaveHeaderBytes> found{};
                if (output->Size() != kWaveHeaderBytes + plan.outputBytes || output->Read(found) != found.size() ||
                    found != wavHeader) {
                    return std::nullopt;
                }
            } else if (SpeechChannels(*output) != 0) {
                // A recording at the output path is left to the conversion,
                // which refuses to replace it.
                return std::nullopt;
            }
            outputs.push_back(outputFolder / name);
        }
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
    return outputs;
}

} // namespace corvane::convert
