// Writes one compressed output file (FLAC, Ogg Opus or MP3) through
// libsndfile, on the same hidden temporary file as the WAV writer: the
// encoder writes into it through libsndfile's virtual I/O, and the file takes
// its final name only when the encoder has finished it.
//
// Where libsndfile was not found at build time, Open refuses every format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "convert/recording_metadata.h"
#include "convert/result.h"
#include "convert/settings.h"
#include "convert/output/temporary_output.h"
#include "convert/wave_header.h"
#include "platform/file.h"

namespace corvane::convert {

// Why no file of `format` (FLAC, Opus or MP3) is written for a recording
// without audio: none of them can hold an empty stream that every reader
// takes for one.
std::string EmptyStreamProblem(OutputFormat format);

class EncodedFileWriter {
public:
    EncodedFileWriter();
    // A writer discarded before its finish removes its temporary file.
    ~EncodedFileWriter();
    EncodedFileWriter(const EncodedFileWriter&) = delete;
    EncodedFileWriter& operator=(const EncodedFileWriter&) = delete;

    // Starts the file that will become `path` (making `folder` when it is
    // missing) for audio of `rate` samples per second in `channels`
    // channels; whatever stands at `path` is replaced only when `check` lets
    // it go. A failure when the format cannot be written or the file cannot
    // be created; nothing is left behind then.
    Status Open(const std::filesystem::path& folder, const std::filesystem::path& path, const ReplaceCheck& check,
                OutputFormat format, std::uint16_t channels, std::uint32_t rate = kOutputSampleRate);

    // Encodes interleaved 16-bit samples (whole frames of every channel).
    // After a failure every later call gives the first failure again.
    Status Write(std::span<const std::int16_t> samples);

    // Ends the stream and hands the whole file over without putting it in
    // place (SealedOutput::Place does that): the writer holds no file
    // afterwards. A failure when no samples were written
    // (EmptyStreamProblem); on a failure nothing is left behind.
    Result<SealedOutput> Seal();

    // Gives the stream the recording's texts, before the first samples:
    // libsndfile writes a title, artist, comment, copyright, date, genre,
    // album, software and track number (SF_STR_*; as Vorbis comments in
    // FLAC and Opus, as ID3v2 tags in MP3, where it writes only some of
    // them), so INFO texts of other ids are not carried. A text that is not
    // UTF-8 is given with U+FFFD for each byte that is not. Ignored after the
    // first samples or when the encoder refuses a text.
    void SetTexts(const RecordingMetadata& metadata);

    // The modification time the finished file gets before it is put in place.
    void SetModificationTime(std::optional<platform::FileTime> time) { modificationTime_ = time; }

    // Bytes of the encoded file so far, or of the finished file.
    std::uint64_t BytesWritten() const;

    // Hands every byte written to the file from now on to `digest` (only
    // while a file is open).
    void WatchWrites(platform::StreamDigest& digest);

    // Closes and removes the unfinished file.
    void Discard();

private:
    struct State;
    std::unique_ptr<State> state_;
    std::optional<platform::FileTime> modificationTime_;
    std::uint64_t finishedBytes_ = 0;
};

} // namespace corvane::convert
