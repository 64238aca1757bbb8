// Writes one output WAV file: a 44-byte RIFF/WAVE header with a 16-byte
// format chunk (and the mark of a run that takes every WAV encoding for
// recordings, in such a run), then the audio, through a TemporaryOutput: the file takes its
// final name only when it is complete.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "convert/result.h"
#include "convert/output/replace_check.h"
#include "convert/output/temporary_output.h"
#include "convert/wave_header.h"
#include "platform/file.h"

namespace corvane::convert {

class WaveFileWriter {
public:
    WaveFileWriter() = default;
    // A writer discarded before its finish removes its temporary file.
    ~WaveFileWriter();
    WaveFileWriter(const WaveFileWriter&) = delete;
    WaveFileWriter& operator=(const WaveFileWriter&) = delete;

    // Starts the file that will become `path` (making `folder` when it is
    // missing), its placeholder header held for the first write. The
    // header carries the output mark when `marked` (the outputs of a run
    // that takes every WAV encoding for recordings); whatever stands at
    // `path` is replaced only when `check` lets it go. A failure when the
    // file cannot be created (nothing is left behind then).
    Status Open(const std::filesystem::path& folder, const std::filesystem::path& path, const ReplaceCheck& check,
                bool marked = false);

    // Appends `data` (the header's two sizes count every byte handed over).
    // A failure when no file is open (never opened, or already finished) or
    // when a write failed; after a failure the file is abandoned, a finish
    // only cleans up, and every later call gives the first failure again.
    Status Write(std::span<const std::uint8_t> data);

    // Writes the completed header and puts the file in place under its
    // final name, unless the check refuses what has come to stand there
    // meanwhile (a recording). A failure when no file is open, or the
    // first failure of the file, or when a write, seek, sync, the final
    // check or the rename failed (nothing is left behind then).
    Status Finish();

    // Finishes the file as Finish does, up to its final header, and hands
    // it over without putting it in place: the writer holds no file
    // afterwards. The failure of the file, if any (then nothing is left
    // behind).
    Result<SealedOutput> Seal();

    // Writes the audio held back so far to the temporary file. Audio is
    // collected and written in large pieces; a finish writes the rest.
    Status Flush();

    // Closes and removes the unfinished file. Nothing happens at the output path.
    void Discard();

    void SetFormat(const WaveFormat& format);
    // Chunks that follow the audio (and its pad byte), written at the
    // finish and counted by the RIFF size: the recording's LIST/INFO
    // texts. None by default (after Open).
    void SetTrailer(std::vector<std::uint8_t> chunks);
    std::size_t TrailerBytes() const { return trailer_.size(); }
    // The modification time the finished file gets before it is put in
    // place, so that it never stands under its final name with another
    // time; none (the default after Open) leaves the system's.
    void SetModificationTime(std::optional<platform::FileTime> time) { modificationTime_ = time; }
    std::span<const std::uint8_t> Header() const { return header_.Bytes(); }
    // The audio bytes the file will hold, when known before the first
    // write: the header goes out with those sizes, and it is not rewritten
    // when they come true.
    void ExpectDataSize(std::uint64_t bytes) { expectedSize_ = bytes; }
    // Hands every byte written to the file from now on to `digest`.
    void WatchWrites(platform::StreamDigest& digest) { output_.File().WatchWrites(&digest); }
    bool IsOpen() const { return output_.IsOpen(); }
    // The temporary file while open (empty otherwise).
    const std::filesystem::path& TemporaryPath() const { return output_.TemporaryPath(); }

private:
    void SetSizes();
    // Writes and empties the buffer (raises FileError).
    void WriteBuffer();
    // Keeps the first failure of this file and returns it.
    Failure Fail(Failure failure);

    TemporaryOutput output_;
    WaveFormat format_{};
    bool marked_ = false;
    WaveHeaderImage header_{};
    std::uint32_t dataSize_ = 0;
    std::vector<std::uint8_t> trailer_;
    std::optional<platform::FileTime> modificationTime_;
    // Bytes not yet written, the placeholder header first until the first
    // write; kept across files so that its memory is reused.
    static constexpr std::size_t kBufferBytes = 256 * 1024;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t written_ = 0;
    std::optional<std::uint64_t> expectedSize_;
    // The header that went out with the first write.
    std::vector<std::uint8_t> headerWritten_;
    std::optional<Failure> failure_;
};

} // namespace corvane::convert
