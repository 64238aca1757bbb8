#include "convert/up_to_date.h"

#include <algorithm>
#include <array>
#include <vector>

#include "convert/output_naming.h"
#include "output_plan.h"
#include "convert/input/pcm_source.h"
#include "convert/input/recording_header.h"
#include "platform/file.h"

namespace corvane::convert {

namespace {

// What a recording that a run converts amounts to, read from its header
// (a recording in another encoding through libsndfile, which then holds the
// file): its channels and its outputs' audio. None for any file that a run
// passes over or refuses before it has outputs.
struct ConvertedAudio {
    std::uint16_t channels = 0;
    Plan plan;
};

std::optional<ConvertedAudio> AudioOf(platform::InputFile& source, const ConversionSettings& settings) {
    const auto header = ReadRecordingHeader(source);
    if (!header || !IsRecordingHeader(*header, KindsOf(settings))) return std::nullopt;
    if (!IsSpeechFormat(header->formatTag)) {
        auto pcm = PcmSource::Open(std::move(source), *header);
        if (!pcm) return std::nullopt;
        ConvertedAudio audio{pcm->Channels(), PlanForFrames(pcm->Frames(), pcm->Channels(), pcm->Rate(), settings)};
        PlanTrailer(audio.plan, header->metadata, settings);
        return audio;
    }
    // A recording whose audio cannot be found is refused before it has
    // outputs, as one with another channel count is.
    if (!header->data || (header->channels != 1 && header->channels != 2)) return std::nullopt;
    ConvertedAudio audio{header->channels, PlanFor(*header->data, source.Size(), header->formatTag == kFormatTagG729A,
                                                   header->channels, settings)};
    PlanTrailer(audio.plan, header->metadata, settings);
    return audio;
}

} // namespace

std::optional<std::uint16_t> RecordingChannels(const std::filesystem::path& sourcePath,
                                               const ConversionSettings& settings) {
    auto source = platform::InputFile::Open(sourcePath);
    if (!source) return std::nullopt;
    try {
        if (const auto audio = AudioOf(*source, settings)) return audio->channels;
    } catch (const platform::FileError&) {
    }
    return std::nullopt;
}

bool MayBeRecording(const std::filesystem::path& sourcePath, const ConversionSettings& settings) {
    // A marked output is a recording too when a run reads it as its source.
    switch (ClassifyExistingFile(sourcePath, KindsOf(settings))) {
    case ExistingFile::Recording:
    case ExistingFile::OtherEncodingRecording:
    case ExistingFile::OwnOutput:
    case ExistingFile::Unreadable:
        return true;
    case ExistingFile::None:
    case ExistingFile::Other:
        break;
    }
    return false;
}

std::optional<std::vector<std::filesystem::path>> UpToDateOutputs(const std::filesystem::path& sourcePath,
                                                                  const std::filesystem::path& outputFolder,
                                                                  const std::filesystem::path& fileName,
                                                                  const ConversionSettings& settings,
                                                                  const platform::TimeGrain& times) {
    // Missing, not a regular file, or unreadable: not up to date.
    auto source = platform::InputFile::Open(sourcePath);
    if (!source) return std::nullopt;
    std::vector<std::filesystem::path> outputs;
    try {
        // The time the outputs were given, as their file system keeps it.
        const auto sourceTime = times.Kept(source->ModificationTime());
        const auto sourceIdentity = source->Identity();
        // Only a recording that a run converts has an output: anything else
        // is left to the conversion to pass over (or to fail), as in a full
        // run.
        const auto audio = AudioOf(*source, settings);
        if (!audio) return std::nullopt;
        const std::uint16_t channels = audio->channels;
        const Plan& plan = audio->plan;
        const bool wav = settings.format == OutputFormat::Wav;
        const bool marked = MarkedOutputs(settings);
        if (wav && plan.outputBytes > LargestWaveData(marked)) return std::nullopt;
        const WaveHeaderImage wavHeader = OutputWaveHeader(channels, plan, settings, marked);
        for (const auto& path : OutputNaming(settings).Written(outputFolder, fileName, channels)) {
            auto output = platform::InputFile::Open(path);
            if (!output || output->ModificationTime() != sourceTime || output->Identity() == sourceIdentity) {
                return std::nullopt;
            }
            if (wav) {
                // Exactly the header and length the conversion writes (which
                // also tells it from a recording).
                std::array<std::uint8_t, kMarkedWaveHeaderBytes> found{};
                const auto expected = wavHeader.Bytes();
                const auto start = std::span(found).first(expected.size());
                const std::uint64_t size = OutputWaveFileBytes(plan, marked);
                if (output->Size() != size || output->Read(start) != start.size() ||
                    !std::equal(start.begin(), start.end(), expected.begin())) {
                    return std::nullopt;
                }
                // And the recording's texts after the audio, exactly.
                if (!plan.trailer.empty()) {
                    std::vector<std::uint8_t> trailer(plan.trailer.size());
                    output->Seek(size - trailer.size());
                    if (output->Read(trailer) != trailer.size() || trailer != plan.trailer) return std::nullopt;
                }
            } else if (IsRecording(ClassifyOpenFile(*output, KindsOf(settings)))) {
                // A recording at the output path is left to the conversion,
                // which refuses to replace it.
                return std::nullopt;
            }
            outputs.push_back(path);
        }
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
    return outputs;
}

} // namespace corvane::convert
