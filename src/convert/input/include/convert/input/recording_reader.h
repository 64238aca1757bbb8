// A recording's speech read as samples, for a program that embeds the
// decoders: a G.729A or G.723.1 recording opened from a file or from bytes
// in memory, its header read by the converter's rules, its audio decoded
// block by block with a fresh decoder for each channel. The samples are
// exactly those a conversion writes for the recording with its channels
// kept: 16-bit, interleaved for two channels, every whole frame (of two
// channels every whole pair of frames), to the end of the file when the
// header was never completed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "convert/input/inspect.h"
#include "convert/result.h"

namespace corvane::platform {
class InputFile;
}

namespace corvane::convert {

enum class SpeechCodec : std::uint8_t { G729A, G7231 };

class RecordingReader {
public:
    // Opens the recording at `path` and reads its header. A failure when it
    // cannot be opened or read (SourceUnreadable, with the system's text),
    // is no G.729A or G.723.1 recording (NotARecording, with the reason a
    // run gives: a WAV file in another format, a damaged header, no data
    // chunk) or has other than one or two channels (UnsupportedChannels).
    static Result<RecordingReader> Open(const std::filesystem::path& path);
    // The same for a recording's bytes in memory, which the caller keeps in
    // place and unchanged until the reader is gone.
    static Result<RecordingReader> Open(std::span<const std::uint8_t> bytes);

    RecordingReader(RecordingReader&&) noexcept;
    RecordingReader& operator=(RecordingReader&&) noexcept;
    ~RecordingReader();

    SpeechCodec Codec() const;
    std::uint16_t Channels() const;
    std::uint32_t Rate() const; // samples per second of each channel
    // Sample frames (one sample of each channel) that reading gives in all.
    std::uint64_t Frames() const;
    // Whole, Incomplete (the file ends before its data size) or
    // NeverCompleted (the audio taken to the end of the file).
    RecordingState State() const;
    // What a run notes about the header (a fault of its chunk list that the
    // older rules read past), or empty.
    const std::string& HeaderNote() const;

    // Decodes the next frames into `samples` (interleaved, as many whole
    // frames as it holds): the number of frames written, 0 at the end. A
    // failure (SourceUnreadable, or SourceChanged when the file shrank)
    // ends the reading.
    Result<std::size_t> Read(std::span<std::int16_t> samples);

private:
    struct Reading;
    explicit RecordingReader(std::unique_ptr<Reading> reading);
    // Reads the header of the opened recording: the rest of both Opens.
    static Result<RecordingReader> Begin(platform::InputFile file);
    std::unique_ptr<Reading> reading_;
};

} // namespace corvane::convert
