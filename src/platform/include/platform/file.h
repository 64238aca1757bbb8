// Files as the converter needs them: read-only sources, and outputs that are
// written to a temporary name and put in place in one step.
//
// Read, seek, write and close failures are raised as FileError; the end of a
// file is no error (a read then returns fewer bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace corvane::platform {

// The system's text for an error number (safe on any thread).
std::string ErrorText(int code);

class FileError : public std::runtime_error {
public:
    FileError(const std::string& what, int code);
    int Code() const { return code_; }

private:
    int code_;
};

// Owns one open file descriptor.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    // Closes the descriptor, raising FileError when the close reports an error.
    void Close();

private:
    int fd_ = -1;
};

// A file opened for reading only. While it is open other processes may read
// it; writers that honour advisory locks are kept out.
class InputFile {
public:
    // Opens an existing regular file; nullopt (with errno-style code in
    // *error when given) when it cannot be opened or is not a regular file.
    static std::optional<InputFile> Open(const std::filesystem::path& path, int* error = nullptr);
    // Opens the regular file that `path` itself names (a symbolic link is
    // not followed) and takes its exclusive advisory lock at once, without
    // waiting. Nullopt when it cannot be opened, is not a regular file
    // (EINVAL), someone else holds its lock (EWOULDBLOCK), or `path` no
    // longer names the locked file (ESTALE).
    static std::optional<InputFile> OpenLocked(const std::filesystem::path& path, int* error = nullptr);

    // Reads up to buffer.size() bytes; fewer only at the end of the file.
    std::size_t Read(std::span<std::uint8_t> buffer);
    void Seek(std::uint64_t position);
    std::uint64_t Size() const;
    // Identity of the open file (device and inode), to recognise the same file
    // under another name.
    std::pair<std::uint64_t, std::uint64_t> Identity() const;

private:
    explicit InputFile(FileHandle handle) : handle_(std::move(handle)) {}
    FileHandle handle_;
};

// A file opened for writing. Create replaces any file of that name.
class OutputFile {
public:
    static std::optional<OutputFile> Create(const std::filesystem::path& path, int* error = nullptr);
    // Creates a new file that did not exist before (never replaces one).
    static std::optional<OutputFile> CreateNew(const std::filesystem::path& path, int* error = nullptr);
    // Like CreateNew, and holds the file's exclusive advisory lock for as
    // long as it is open. The lock is taken at once and `path` is checked to
    // still name the locked file: one who removes unlocked files of that
    // name may have come in between. EAGAIN in *error means exactly that;
    // try another name. Where the file system has no such locks the file is
    // made without one (and no one else can lock it either).
    static std::optional<OutputFile> CreateNewLocked(const std::filesystem::path& path, int* error = nullptr);

    void Write(std::span<const std::uint8_t> data);
    void Seek(std::uint64_t position);
    // Flushes the file's data to the storage device.
    void Sync();
    void Close();
    bool IsOpen() const { return handle_.Valid(); }

private:
    explicit OutputFile(FileHandle handle) : handle_(std::move(handle)) {}
    static std::optional<OutputFile> OpenWith(const std::filesystem::path& path, int flags, int* error);
    FileHandle handle_;
};

// Replaces `to` by `from` in one step (both in the same folder).
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);
bool RemoveFile(const std::filesystem::path& path);

// Device and inode of a path (following symlinks), when it exists.
std::optional<std::pair<std::uint64_t, std::uint64_t>> IdentityOf(const std::filesystem::path& path);

} // namespace corvane::platform
