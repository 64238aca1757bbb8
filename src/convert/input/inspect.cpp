#include "convert/input/inspect.h"

#include <utility>

#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"
#include "convert/input/pcm_source.h"
#include "convert/input/recording_header.h"

namespace corvane::convert {

std::string_view StateName(RecordingState state) {
    switch (state) {
    case RecordingState::Whole: return "whole";
    case RecordingState::Incomplete: return "incomplete";
    case RecordingState::NeverCompleted: return "never-completed";
    case RecordingState::NotARecording: return "not-a-recording";
    case RecordingState::Damaged: break;
    }
    return "damaged";
}

std::string_view Inspection::CodecName() const {
    if (!IsRecording()) return {};
    if (!encoding.empty()) return encoding;
    return formatTag == kFormatTagG729A ? "g729a" : "g7231";
}

double Inspection::Seconds() const { return static_cast<double>(samplesPerChannel) / rate; }

std::uint64_t Inspection::WavBytes(bool companded) const {
    // A run taking every encoding marks its WAV outputs, those of speech too.
    return WaveFileBytes(samplesPerChannel * channels * (companded ? 1u : 2u), kinds == RecordingKinds::AllEncodings,
                         metadataBytes);
}

namespace {

// The audio bytes the data chunk holds, and the state that gives the file:
// whole, cut short (with the bytes missing), or never completed.
void TakeDataChunk(const DataChunks& data, Inspection& inspection) {
    inspection.dataBytes = data.HeldBytes(inspection.fileBytes);
    if (data.neverCompleted) {
        inspection.state = RecordingState::NeverCompleted;
    } else if (data.StatedBytes() > inspection.dataBytes) {
        inspection.state = RecordingState::Incomplete;
        inspection.missingBytes = data.StatedBytes() - inspection.dataBytes;
    } else {
        inspection.state = RecordingState::Whole;
    }
}

// A file in another encoding, as a run reads it: libsndfile on the open file.
void ClassifyOtherEncoding(platform::InputFile file, const RecordingHeader& header, Inspection& inspection) {
    Result<PcmSource> source = PcmSource::Open(std::move(file), header);
    if (!source) {
        if (header.data) inspection.dataBytes = header.data->HeldBytes(inspection.fileBytes);
        inspection.problem = source.Error().message;
        return;
    }
    // libsndfile reads what the file holds, and a header never completed
    // to the end of the file, as a run does: the states are speech's.
    inspection.state = RecordingState::Whole;
    if (header.data) TakeDataChunk(*header.data, inspection);
    inspection.encoding = std::string(source->EncodingName());
    inspection.channels = source->Channels();
    inspection.rate = source->Rate();
    inspection.samplesPerChannel = source->Frames();
}

// The header's verdict, as the converter gives it before it decodes.
void Classify(platform::InputFile file, Inspection& inspection) {
    const Result<RecordingHeader> header = ReadRecordingHeader(file);
    if (!header) {
        inspection.problem = header.Error().message;
        return;
    }
    inspection.formatTag = header->formatTag;
    inspection.channels = header->channels;
    inspection.metadataBytes = header->metadata.InfoListBytes();
    if (!IsSpeechFormat(header->formatTag)) {
        if (inspection.kinds == RecordingKinds::AllEncodings && header->fromChunkList) {
            if (IsOtherEncoding(header->formatTag)) {
                ClassifyOtherEncoding(std::move(file), *header, inspection);
            } else {
                inspection.state = RecordingState::NotARecording;
                inspection.problem = PassOverReason(header->formatTag, RecordingKinds::AllEncodings);
            }
        } else if (header->fromChunkList) {
            inspection.state = RecordingState::NotARecording;
            inspection.problem = PassOverReason(header->formatTag, RecordingKinds::Speech);
        } else {
            inspection.problem = header->riffWave ? "not a RIFF/WAVE recording: " + header->problem
                                                  : HeaderFault(*header, header->problem);
        }
        return;
    }
    if (header->channels != 1 && header->channels != 2) {
        inspection.problem = "unsupported channel count " + std::to_string(header->channels);
        return;
    }
    if (!header->data) {
        inspection.problem = HeaderFault(*header, header->problem);
        return;
    }
    inspection.problem = header->problem;
    TakeDataChunk(*header->data, inspection);
    // Whole frames only, and as many of each channel.
    const bool g729 = header->formatTag == kFormatTagG729A;
    const std::uint64_t frameBytes = g729 ? g729a::kFrameBytes : g7231::kSlotBytes;
    const std::uint64_t frames = inspection.dataBytes / (frameBytes * header->channels);
    inspection.samplesPerChannel = frames * (g729 ? g729a::kFrameSamples : g7231::kFrameSamples);
}

} // namespace

Inspection InspectRecording(const std::filesystem::path& path, RecordingKinds kinds) {
    Inspection inspection;
    inspection.kinds = kinds;
    auto file = platform::InputFile::Open(path);
    if (!file) {
        inspection.problem = "cannot open the recording: " + platform::ErrorText(file.Error().code);
        return inspection;
    }
    try {
        inspection.fileBytes = file->Size();
        inspection.modified = file->ModificationTime();
        Classify(std::move(*file), inspection);
    } catch (const platform::FileError& e) {
        inspection = Inspection{};
        inspection.kinds = kinds;
        inspection.problem = e.what();
    }
    return inspection;
}

} // namespace corvane::convert
