// What a recording's header says, read once and without decoding: the
// inventory of an archive before a run (codec, channels, length and the
// state of the file, in the terms a run would use for it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "convert/settings.h"
#include "convert/wave_header.h"
#include "platform/file.h"

namespace corvane::convert {

enum class RecordingState : std::uint8_t {
    Whole,          // the data chunk is all there
    Incomplete,     // the file ends before its data chunk's size
    NeverCompleted, // the recorder never filled in the sizes: audio to the end of the file
    Damaged,        // a run would refuse it (the reason in `problem`)
    NotARecording,  // a sound WAV file of another format, or no regular file: a run passes it over
};

// "whole", "incomplete", "never-completed", "damaged", "not-a-recording".
std::string_view StateName(RecordingState state);

struct Inspection {
    // What the run this inspection stands for takes for recordings.
    RecordingKinds kinds = RecordingKinds::Speech;
    RecordingState state = RecordingState::Damaged;
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = kOutputSampleRate; // samples per second of each channel
    std::uint64_t samplesPerChannel = 0;    // at `rate` per second, as a run decodes them
    std::uint64_t dataBytes = 0;            // the audio bytes the file holds (those a run reads)
    std::uint64_t missingBytes = 0;         // Incomplete: the bytes the data chunk states but the file lacks
    std::uint64_t fileBytes = 0;
    // The LIST/INFO chunk a WAV output carries after its audio (the
    // recording's texts; 0 without them).
    std::uint64_t metadataBytes = 0;
    std::optional<platform::FileTime> modified;
    // A recording in another encoding (with every encoding taken): the name
    // libsndfile's reading gives it ("alaw", "pcm16", ...). Empty for speech.
    std::string encoding;
    // Damaged or NotARecording: the reason a run gives. Otherwise what a run
    // notes about the header (a fault of its chunk list), or empty.
    std::string problem;

    bool IsRecording() const {
        return state != RecordingState::Damaged && state != RecordingState::NotARecording;
    }
    // "g729a", "g7231" or the other encoding's name for a recording, empty
    // otherwise.
    std::string_view CodecName() const;
    double Seconds() const;
    // The size of the WAV file a run writes for it with its channels kept
    // (whole, neither mixed nor split): 16-bit PCM, or one byte a sample
    // (A-law, µ-law), behind the header of that run's WAV outputs, with the
    // recording's texts after it.
    std::uint64_t WavBytes(bool companded) const;
};

// Opens the file at `path` once and reads its header and size, judged as a
// run taking `kinds` for recordings judges it. A file in another encoding
// (with every encoding) is read on through libsndfile, on the same open file.
Inspection InspectRecording(const std::filesystem::path& path, RecordingKinds kinds = RecordingKinds::Speech);

} // namespace corvane::convert
