// Writes one output WAV file: a 44-byte RIFF/WAVE header with a 16-byte
// format chunk, then the audio.
//
// The file is written under a hidden temporary name in the output folder and
// renamed over the final name only when it is complete, so the output path
// holds either the file that stood there before or a whole new file, never a
// partial one. A recording at the final name is never replaced. The other
// output formats are written through the same temporary file
// (TemporaryOutput).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/result.h"
#include "platform/file.h"

namespace corvane::convert {

inline constexpr std::size_t kWaveHeaderBytes = 44;

// The format fields of the header (offsets 20 to 35).
struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t averageBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

// The 44-byte header of a WAV file with `format` and `dataBytes` of audio.
std::array<std::uint8_t, kWaveHeaderBytes> WaveHeader(const WaveFormat& format, std::uint32_t dataBytes);

// The temporary file of a writer that is running holds an exclusive
// advisory lock for its whole life. A temporary file whose lock can be taken
// was left behind by a run that ended without cleaning up (killed, or the
// machine went down).
//
// Removes such left-behind temporary files from `folder`: only files named
// exactly as a writer names them (".<name>.<8 hex digits>.part"), whose lock
// can be taken, and which are not recordings. Nothing else in the folder is
// touched, nor anything below it. Returns how many were removed.
std::size_t RemoveStaleTemporaryFiles(const std::filesystem::path& folder);

// True when `fileName` has the form of a writer's temporary file name.
bool IsTemporaryFileName(const std::string& fileName);

// Creates every missing folder along `path`. The result is that of the last
// folder creation: success only when the whole path was made as a new
// folder; otherwise the system's error of the creation that failed (EEXIST
// when the folder is there already).
Status CreateFolderPath(const std::filesystem::path& path);

// The file under way of one output: a hidden, locked temporary file in the
// output folder that takes the final name only when it is complete, so the
// output path holds either the file that stood there before or a whole new
// file, never a partial one. Every writer of outputs writes through one.
class TemporaryOutput {
public:
    TemporaryOutput() = default;
    // Discarded unless finished.
    ~TemporaryOutput() { Discard(); }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;
    // The file under way moves with its lock; the one moved from holds none.
    TemporaryOutput(TemporaryOutput&& other) noexcept;
    TemporaryOutput& operator=(TemporaryOutput&& other) noexcept;

    // Creates the temporary file for `path` (making `folder` when it is
    // missing). A failure when it cannot be created, with the system's
    // reason (that of making the folder when that failed); nothing is left
    // then.
    Status Open(const std::filesystem::path& folder, const std::filesystem::path& path);
    // The open temporary file (only while IsOpen()).
    platform::OutputFile& File() { return *file_; }
    bool IsOpen() const { return file_.has_value(); }
    const std::filesystem::path& TemporaryPath() const { return temporaryPath_; }

    // After the last write: gives the file `time` (when set), flushes it to
    // the device and puts it in place under its final name, unless a
    // recording has come to stand there meanwhile. On a failure the file is
    // discarded. Either way the temporary file is closed afterwards.
    Status Finish(std::optional<platform::FileTime> time);
    // Finish in two steps: the time and the sync (the file whole on the
    // device, still under its temporary name), then the check and the
    // rename. A failure of either discards the file.
    Status Prepare(std::optional<platform::FileTime> time);
    Status Commit();
    // Closes and removes the unfinished file. Nothing happens at the output path.
    void Discard();

private:
    std::optional<platform::OutputFile> file_;
    std::filesystem::path temporaryPath_;
    std::filesystem::path finalPath_;
};

// A whole output under its temporary name, every byte written, waiting to
// be put in place: its modification time, the sync to the device, the
// check for a recording at the final name and the rename all come with
// Place, which may run on another thread than the writes did. Discarded
// (nothing left behind) unless placed.
struct SealedOutput {
    TemporaryOutput file;
    std::optional<platform::FileTime> time;

    // TemporaryOutput::Finish with the kept time.
    Status Place() { return file.Finish(time); }
    // The same in its two steps.
    Status Prepare() { return file.Prepare(time); }
    Status Commit() { return file.Commit(); }
};

// The file that stood at an output's name before a new output took it,
// kept under a second, hidden name (a link to the same file, or a copy where
// the file system has no links) until the outputs it goes with are all in
// place, so that the name can get it back when they cannot be. The kept
// name is a temporary file's name: one that a killed run leaves behind is
// swept away like any other.
class PreviousFile {
public:
    PreviousFile() = default;
    // The kept name goes (the file itself stays wherever it is named).
    ~PreviousFile();
    PreviousFile(const PreviousFile&) = delete;
    PreviousFile& operator=(const PreviousFile&) = delete;
    PreviousFile(PreviousFile&& other) noexcept;
    PreviousFile& operator=(PreviousFile&& other) noexcept;

    // Keeps the file that stands at `path`; nothing is kept when no file
    // stands there. A failure when one does but cannot be kept.
    static Result<PreviousFile> Keep(const std::filesystem::path& path);
    bool Empty() const { return keptPath_.empty(); }
    // Puts the kept file back at its name, in one step replacing what
    // stands there now.
    Status Restore();

private:
    void Forget() noexcept;
    std::filesystem::path path_;
    std::filesystem::path keptPath_;
};

class WaveFileWriter {
public:
    WaveFileWriter() = default;
    // A writer discarded before its finish removes its temporary file.
    ~WaveFileWriter();
    WaveFileWriter(const WaveFileWriter&) = delete;
    WaveFileWriter& operator=(const WaveFileWriter&) = delete;

    // Starts the file that will become `path` (making `folder` when it is
    // missing), its placeholder header held for the first write. A failure
    // when the file cannot be created (nothing is left behind then).
    Status Open(const std::filesystem::path& folder, const std::filesystem::path& path);

    // Appends `data` (the header's two sizes count every byte handed over).
    // With `finish` the completed header is written and the file put in
    // place under its final name, unless a recording has come to stand
    // there meanwhile: a recording is never replaced. A failure when no file
    // is open (never opened, or already finished) or when a write, seek,
    // sync, the final check or the rename failed; after a failure the file
    // is abandoned, a finish only cleans up, and every later call gives the
    // first failure again.
    Status Write(std::span<const std::uint8_t> data, bool finish);

    // Finishes the file as Write with `finish` does, up to its final
    // header, and hands it over without putting it in place: the writer
    // holds no file afterwards. The failure of the file, if any (then
    // nothing is left behind).
    Result<SealedOutput> Seal();

    // Writes the audio held back so far to the temporary file. Audio is
    // collected and written in large pieces; a finish writes the rest.
    Status Flush();

    // Closes and removes the unfinished file. Nothing happens at the output path.
    void Discard();

    void SetFormat(const WaveFormat& format);
    // The modification time the finished file gets before it is put in
    // place, so that it never stands under its final name with another
    // time; none (the default after Open) leaves the system's.
    void SetModificationTime(std::optional<platform::FileTime> time) { modificationTime_ = time; }
    const std::array<std::uint8_t, kWaveHeaderBytes>& Header() const { return header_; }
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
    std::array<std::uint8_t, kWaveHeaderBytes> header_{};
    std::uint32_t dataSize_ = 0;
    std::optional<platform::FileTime> modificationTime_;
    // Bytes not yet written, the placeholder header first until the first
    // write; kept across files so that its memory is reused.
    static constexpr std::size_t kBufferBytes = 256 * 1024;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t written_ = 0;
    std::optional<Failure> failure_;
};

} // namespace corvane::convert
