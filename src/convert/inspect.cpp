/*
 * Judges a recording from its header and its file size, decoding no audio. InspectRecording opens
 * the file, notes size and time, and hands both file and result to Classify, which settles the
 * state, the problem text and the sample count. The size has to be noted before Classify runs,
 * because the audio really held is measured against it. The playing time and WAV size are then
 * computed on demand from the sample count.
 */
#include "convert/inspect.h"

#include <algorithm>
#include <cstdio>

#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"
#include "convert/wave_writer.h"
#include "recording_header.h"

namespace corvane::convert {

// Damaged leaves the switch for the last return, so a value outside the enumeration is also named
// "damaged".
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

// Only the G.729A tag is compared: another speech format would be named "g7231" here until it gets
// its own case.
std::string_view Inspection::CodecName() const {
    if (!IsRecording()) return {};
    return formatTag == kFormatTagG729A ? "g729a" : "g7231";
}

double Inspection::Seconds() const { return static_cast<double>(samplesPerChannel) / 8000.0; }

// Uses the recording's own channel count, so it describes neither a mix nor one half of a split.
// For 8000 samples in each of two channels: 44 + 8000 * 2 * 2 = 32044 bytes as PCM, 16044
// companded.
std::uint64_t Inspection::WavBytes(bool companded) const {
    return kWaveHeaderBytes + samplesPerChannel * channels * (companded ? 1u : 2u);
}

namespace {

// The header's verdict, as the converter gives it before it decodes.
void Classify(platform::InputFile& file, Inspection& inspection) {
    const Result<RecordingHeader> header = ReadRecordingHeader(file);
    if (!header) {
        inspection.problem = header.Error().message;
        return;
    }
    inspection.formatTag = header->formatTag;
    inspection.channels = header->channels;
    // A tag found by walking the chunks belongs to a WAVE file of another encoding, which is
    // NotARecording. Otherwise the state stays as it came in and only the problem is told.
    if (!IsSpeechFormat(header->formatTag)) {
        if (header->fromChunkList) {
            char tag[8];
            std::snprintf(tag, sizeof tag, "0x%04X", header->formatTag);
            inspection.state = RecordingState::NotARecording;
            inspection.problem = std::string("not a G.729A or G.723.1 recording (format tag ") + tag + ")";
        } else {
            inspection.problem = "not a RIFF/WAVE recording: " + header->problem;
        }
        return;
    }
    // Must come before the frame arithmetic below, which divides by the channel count.
    if (header->channels != 1 && header->channels != 2) {
        inspection.problem = "unsupported channel count " + std::to_string(header->channels);
        return;
    }
    if (!header->data) {
        inspection.problem = header->problem;
        return;
    }
    inspection.problem = header->problem;
    const DataChunk& data = *header->data;
    // A data position at or past the end of the file gives zero; the unsigned subtraction would
    // otherwise wrap to a huge size.
    const std::uint64_t held = inspection.fileBytes > data.position ? inspection.fileBytes - data.position : 0;
    inspection.dataBytes = std::min(data.size, held);
    // Tested first: a header that was never completed may announce any size, so no missing bytes
    // are worked out from it.
    if (data.neverCompleted) {
        inspection.state = RecordingState::NeverCompleted;
    } else if (data.size > held) {
        inspection.state = RecordingState::Incomplete;
        inspection.missingBytes = data.size - held;
    } else {
        inspection.state = RecordingState::Whole;
    }
    // Whole frames only, and as many of each channel.
    const bool g729 = header->formatTag == kFormatTagG729A;
    // With G.729A's 10-byte frames of 80 samples, 1005 bytes in two channels give 1005 / 20 = 50
    // frames, so 4000 samples per channel; the last 5 bytes are left out.
    const std::uint64_t frameBytes = g729 ? g729a::kFrameBytes : g7231::kSlotBytes;
    const std::uint64_t frames = inspection.dataBytes / (frameBytes * header->channels);
    inspection.samplesPerChannel = frames * (g729 ? g729a::kFrameSamples : g7231::kFrameSamples);
}

} // namespace

Inspection InspectRecording(const std::filesystem::path& path) {
    Inspection inspection;
    auto file = platform::InputFile::Open(path);
    if (!file) {
        inspection.problem = "cannot open the recording: " + platform::ErrorText(file.Error().code);
        return inspection;
    }
    try {
        inspection.fileBytes = file->Size();
        inspection.modified = file->ModificationTime();
        Classify(*file, inspection);
    } catch (const platform::FileError& e) {
        // The failure may come after some fields were filled; starting afresh keeps half an answer
        // from being returned.
        inspection = Inspection{};
        inspection.problem = e.what();
    }
    return inspection;
}

} // namespace corvane::convert
