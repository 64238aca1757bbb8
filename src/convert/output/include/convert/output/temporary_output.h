// The files of an output under way: written under a hidden temporary name
// in the output folder and renamed over the final name only when complete,
// so the output path holds either the file that stood there before or a
// whole new file, never a partial one. What stands at the final name is
// replaced only when the caller's check lets it go (never a recording).
// Every output format is written through one.
#pragma once

#include <cstdint>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "convert/output/replace_check.h"
#include "convert/result.h"
#include "platform/file.h"

namespace corvane::convert {

// True when `fileName` has the form of a writer's temporary file name
// (".<name>.<8 hex digits>.part").
bool IsTemporaryFileName(const std::string& fileName);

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
    // missing); whatever stands at `path` is replaced only when `check`
    // lets it go (asked here and again when the file is to take the name;
    // without a check, only a regular file is replaced). A failure when it cannot be created, with the system's
    // reason (that of making the folder when that failed); nothing is left
    // then.
    Status Open(const std::filesystem::path& folder, const std::filesystem::path& path, ReplaceCheck check);
    // The open temporary file (only while IsOpen()).
    platform::OutputFile& File() { return *file_; }
    bool IsOpen() const { return file_.has_value(); }
    const std::filesystem::path& TemporaryPath() const { return temporaryPath_; }

    // After the last write: gives the file `time` (when set), flushes it to
    // the device and puts it in place under its final name, unless the
    // check refuses what has come to stand there meanwhile (a recording).
    // On a failure the file is discarded. Either way the temporary file is
    // closed afterwards.
    Status Finish(std::optional<platform::FileTime> time);
    // Finish in two steps: the time and the sync (the file whole on the
    // device, still under its temporary name), then the check and the
    // rename. A failure of either discards the file.
    Status Prepare(std::optional<platform::FileTime> time);
    Status Commit();
    // Before Prepare, for several files at once: starts writing the file
    // to the device without waiting, so that their syncs come together.
    void StartSync() noexcept {
        if (file_) file_->StartSync();
    }
    // Before Prepare, for files synced together (PendingOutputs::
    // SyncTogether): gives the file `time` now, ahead of the one sync of
    // their file system. False when it cannot (Prepare then tries again).
    bool SetTimeBeforeSync(std::optional<platform::FileTime> time) noexcept;
    // The file, its time included, is whole on the device (its file system
    // synced since): Prepare syncs it no more.
    void MarkSynced() noexcept { synced_ = true; }
    // When the file was opened, to tell which of several was opened first.
    std::chrono::steady_clock::time_point OpenedAt() const { return openedAt_; }
    // Closes and removes the unfinished file. Nothing happens at the output path.
    void Discard();

private:
    std::optional<platform::OutputFile> file_;
    std::filesystem::path temporaryPath_;
    std::filesystem::path finalPath_;
    ReplaceCheck check_;
    std::optional<platform::FileTime> time_; // given by Prepare
    std::chrono::steady_clock::time_point openedAt_{};
    bool synced_ = false; // MarkSynced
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
    void StartSync() noexcept { file.StartSync(); }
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

} // namespace corvane::convert
