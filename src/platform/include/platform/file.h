// Files as the converter needs them: read-only sources, and outputs that are
// written to a temporary name and put in place in one step.
//
// Read, seek, write and close failures are raised as FileError; the end of a
// file is no error (a read then returns fewer bytes).
//
// Error codes are errno values (ENOENT, EEXIST, EACCES, ENOSPC, ...). On
// Windows the system's errors that have such a value are given as it; any
// other Windows error is given as its Win32 code, negated. ErrorText turns
// either into the system's own text.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/stream_digest.h"

namespace corvane::platform {

// The system's text for an error code (safe on any thread), in UTF-8.
std::string ErrorText(int code);

class FileError : public std::runtime_error {
public:
    FileError(const std::string& what, int code);
    int Code() const { return code_; }

private:
    int code_;
};

// The failure of a system call: `code` and the system's text for it. The
// caller words its own message where it says more; the layers above add
// the kind of fault.
Failure SystemFailure(int code);

// What tells one file from every other on the machine, whatever its name:
// device and inode on POSIX systems, volume serial number and file index on
// Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file's last modification time in the system's own precision: seconds
// since 1970 and nanoseconds on POSIX systems (any time the file system
// holds, far past 2262, which a 64-bit count of nanoseconds cannot reach),
// seconds since 1601 and the 100-nanosecond intervals of the second (as
// nanoseconds) on Windows. Only compared with others of the same machine,
// and given to files exactly as read, so that equal times mean the same
// moment.
struct FileTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0; // 0 to 999,999,999
    friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

// The modification time of what `path` names (links followed), when it
// exists and can be asked.
std::optional<FileTime> ModificationTimeOf(const std::filesystem::path& path);

namespace detail {

// Owns one open file of the system (its meaning is the implementation's).
class OwnedFile {
public:
    OwnedFile() = default;
    explicit OwnedFile(std::intptr_t value) : value_(value) {}
    ~OwnedFile();
    OwnedFile(OwnedFile&& other) noexcept : value_(other.value_) { other.value_ = kInvalid; }
    OwnedFile& operator=(OwnedFile&& other) noexcept;
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;

    bool Valid() const { return value_ != kInvalid; }
    std::intptr_t Get() const { return value_; }
    // Closes the file, raising FileError when the close reports an error.
    void Close();

private:
    static constexpr std::intptr_t kInvalid = -1;
    std::intptr_t value_ = kInvalid;
};

} // namespace detail

// A file opened for reading only. While it is open other processes may read
// it; on POSIX systems writers that honour advisory locks are kept out, on
// Windows no one may write, remove or rename it.
class InputFile {
public:
    // Opens an existing regular file; a failure (SystemFailure) when it
    // cannot be opened or is not a regular file (EINVAL).
    static Result<InputFile> Open(const std::filesystem::path& path);
    // Opens the regular file that `path` itself names (a symbolic link is
    // not followed: ELOOP) and takes it for itself at once, without waiting:
    // the exclusive advisory lock on POSIX systems, a share mode that admits
    // no reader or writer besides (only removal) on Windows. A failure when
    // it cannot be opened, is not a regular file (EINVAL), someone else
    // holds it (EWOULDBLOCK), or `path` no longer names the locked file
    // (ESTALE).
    static Result<InputFile> OpenLocked(const std::filesystem::path& path);
    // Bytes in memory read as a file of those bytes (the caller keeps them
    // in place and unchanged while it is read): Read, Seek and Size as on
    // that file; its identity and modification time are zero.
    static InputFile InMemory(std::span<const std::uint8_t> bytes);
    // Opens a regular file to read it back while this program still writes
    // it (an OutputFile of its own, not yet closed): on Windows, sharing
    // writing, removal and renaming with that handle; elsewhere as Open.
    static Result<InputFile> OpenWhileWritten(const std::filesystem::path& path);

    // Reads up to buffer.size() bytes; fewer only at the end of the file.
    std::size_t Read(std::span<std::uint8_t> buffer);
    void Seek(std::uint64_t position);
    std::uint64_t Size() const;
    // Identity of the open file, to recognise the same file under another name.
    FileIdentity Identity() const;
    FileTime ModificationTime() const;
    // Hands every byte read from now on to `digest` (none: no longer).
    void WatchReads(StreamDigest* digest) { digest_ = digest; }

private:
    explicit InputFile(detail::OwnedFile file) : file_(std::move(file)) {}
    explicit InputFile(std::span<const std::uint8_t> bytes) : memory_(bytes), inMemory_(true) {}
    std::size_t ReadMemory(std::span<std::uint8_t> buffer);
    detail::OwnedFile file_;
    std::span<const std::uint8_t> memory_;
    std::uint64_t memoryPosition_ = 0;
    bool inMemory_ = false;
    StreamDigest* digest_ = nullptr;
    std::uint64_t position_ = 0;
};

// A file opened for writing. Create replaces any file of that name.
class OutputFile {
public:
    // A failure (SystemFailure) when the file cannot be created.
    static Result<OutputFile> Create(const std::filesystem::path& path);
    // Creates a new file that did not exist before (never replaces one).
    static Result<OutputFile> CreateNew(const std::filesystem::path& path);
    // Like CreateNew, and holds the file for as long as it is open, so that
    // OpenLocked fails on it. On POSIX systems that is the exclusive advisory
    // lock: it is taken at once and `path` is checked to still name the
    // locked file, as one who removes unlocked files of that name may have
    // come in between; a failure with code EAGAIN means exactly that: try
    // another name.
    // Where the file system has no such locks the file is made without one
    // (and no one else can lock it either). On Windows the file is hidden
    // and its share mode lets others read it but not write, remove or rename
    // it.
    static Result<OutputFile> CreateNewLocked(const std::filesystem::path& path);

    void Write(std::span<const std::uint8_t> data);
    void Seek(std::uint64_t position);
    // Starts writing the file's data to the storage device without waiting
    // for it (where the system offers that; elsewhere nothing happens), so
    // that the Sync of each of several files started so waits on writes
    // already under way together. No guarantee by itself; never fails.
    void StartSync() noexcept;
    // Flushes the file's data to the storage device. Where the file system
    // offers no such call (EINVAL, ENOSYS, ENOTSUP) the data is as safe as
    // it makes it, and that is no failure.
    void Sync();
    // Flushes every file of the file system that holds this one to the
    // storage device in one step, data and metadata: one flush for many
    // files written. What went wrong writing any of them since this file
    // was opened is reported. A failure (SystemFailure) where the system
    // has no such call (Windows) or it fails: then Sync each file.
    Status SyncFileSystem();
    // Identity of the open file (its volume tells its file system).
    FileIdentity Identity() const;
    // Gives the file the modification time `time` (and the access time
    // now). Later writes through this file would change it again: call it
    // after the last one.
    void SetModificationTime(FileTime time);
    void Close();
    bool IsOpen() const { return file_.Valid(); }
    // Hands every byte written from now on to `digest` (none: no longer).
    void WatchWrites(StreamDigest* digest) { digest_ = digest; }

    // Gives the open file the name `target` (in the same folder) in one
    // step, replacing any file of that name; the file stays open and held.
    // A file made hidden by CreateNewLocked is shown. Call Sync first for
    // the data to be on the device before the name. A failure when it
    // cannot be done; the file then keeps its name.
    Status MoveOver(const std::filesystem::path& target);
    // The same where nothing has the name `target` (no file, folder or
    // link, nor on a file system that ignores case a name that differs only
    // in case); a failure, with the file keeping its name, where something
    // has it or the file system cannot tell in the same step.
    Status MoveToFreeName(const std::filesystem::path& target);
    // Removes the file while it is still held, then closes it; nothing is
    // raised and nothing is reported.
    void RemoveAndClose() noexcept;

private:
    OutputFile(detail::OwnedFile file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path)) {}
    static Result<OutputFile> OpenWith(const std::filesystem::path& path, int mode);
#ifdef _WIN32
    Status MoveTo(const std::filesystem::path& target, bool replace);
#endif
    detail::OwnedFile file_;
    std::filesystem::path path_;
    StreamDigest* digest_ = nullptr;
    std::uint64_t position_ = 0;
};

// Replaces `to` by `from` in one step (both in the same folder). On Windows
// the move is written through to the device before it returns; it fails
// while `from` is open without sharing removal (an OutputFile: use
// OutputFile::MoveOver). Each of these fails with SystemFailure.
Status RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);
Status RemoveFile(const std::filesystem::path& path);
// Gives the file `existing` a second name `link` (a hard link, in the same
// folder), which must not exist yet. A failure where it cannot be done
// (also on file systems without links).
Status LinkFile(const std::filesystem::path& existing, const std::filesystem::path& link);
// Copies the bytes of the regular file `from` to a new file `to` (which must
// not exist yet) and syncs it; nothing else is copied (no permissions, owner
// or times: calls FAT's drivers do not offer). A failure (SystemFailure)
// when it cannot be done; a partial copy is removed again.
Status CopyToNewFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Identity of what `path` names (links followed), when it exists.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

} // namespace corvane::platform
