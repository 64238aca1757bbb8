#include "platform/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

std::string Describe(const char* operation, int code) {
    return std::string(operation) + ": " + ErrorText(code);
}

// Call it straight after the failing system call: errno is read first here, since building the
// message may change it.
[[noreturn]] void Raise(const char* operation) {
    const int code = errno;
    throw FileError(Describe(operation, code), code);
}

// Inode numbers are unique only within one device, so both must match.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when `path` itself (not what a link points to) names the open file.
bool NamesOpenFile(const std::filesystem::path& path, int fd) {
    // lstat gives a link its own inode, so a link put at `path` does not match even when it leads
    // to the open file. If either call fails, the answer is false.
    struct stat named {};
    struct stat open {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && SameFile(named, open);
}

void SeekTo(int fd, std::uint64_t position) {
    if (::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) Raise("seek");
}

} // namespace

std::string ErrorText(int code) { return std::generic_category().message(code); }

FileError::FileError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}

namespace detail {

OwnedFile::~OwnedFile() {
    if (Valid()) ::close(static_cast<int>(value_));
}

OwnedFile& OwnedFile::operator=(OwnedFile&& other) noexcept {
    if (this != &other) {
        // An error from this close is dropped, as the operator may not throw; Close() is the way
        // to learn of it.
        if (Valid()) ::close(static_cast<int>(value_));
        value_ = other.value_;
        // Two owners of one number would close it twice, the second time perhaps hitting a file
        // opened since.
        other.value_ = kInvalid;
    }
    return *this;
}

void OwnedFile::Close() {
    if (!Valid()) return;
    const int fd = static_cast<int>(value_);
    // Given up before the close, so that when Raise throws, the destructor does not close the
    // number again.
    value_ = kInvalid;
    if (::close(fd) != 0) Raise("close");
}

} // namespace detail

namespace {

int Fd(const detail::OwnedFile& file) { return static_cast<int>(file.Get()); }

FileIdentity IdentityFrom(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FileTime TimeFrom(const struct stat& info) {
    return {static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

} // namespace

Result<InputFile> InputFile::Open(const std::filesystem::path& path) {
    // O_NONBLOCK keeps a named pipe from blocking the open; it has no effect
    // on regular files, which are the only kind accepted.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return SystemFailure(errno);
    detail::OwnedFile handle(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return SystemFailure(EINVAL);
    // The file's status flags are known: O_NONBLOCK off, no others set.
    ::fcntl(fd, F_SETFL, 0);
    // Advisory shared lock: other readers welcome, cooperating writers wait.
    ::flock(fd, LOCK_SH | LOCK_NB);
    return InputFile(std::move(handle));
}

Result<InputFile> InputFile::OpenWhileWritten(const std::filesystem::path& path) { return Open(path); }

Result<InputFile> InputFile::OpenLocked(const std::filesystem::path& path) {
    const auto fail = [](int code) -> Result<InputFile> { return SystemFailure(code); };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return fail(errno);
    detail::OwnedFile handle(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(errno);
    if (!S_ISREG(info.st_mode)) return fail(EINVAL);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EINTR ? EWOULDBLOCK : errno);
    if (!NamesOpenFile(path, fd)) return fail(ESTALE);
    ::fcntl(fd, F_SETFL, 0); // O_NONBLOCK off (no other status flag is set)
    return InputFile(std::move(handle));
}

std::size_t InputFile::Read(std::span<std::uint8_t> buffer) {
    if (inMemory_) return ReadMemory(buffer);
    std::size_t total = 0;
    while (total < buffer.size()) {
        // At the kept position: a Seek costs no call of its own.
        const ssize_t got = ::pread(Fd(file_), buffer.data() + total, buffer.size() - total,
                                    static_cast<off_t>(position_ + total));
        if (got < 0) {
            if (errno == EINTR) continue;
            Raise("read");
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    if (digest_ != nullptr) digest_->Read(position_, buffer.first(total));
    position_ += total;
    return total;
}

void InputFile::Seek(std::uint64_t position) {
    if (inMemory_) {
        memoryPosition_ = position;
        return;
    }
    // Only kept here (Read reads at it); a position past what the system
    // can address fails as its own seek would.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        errno = EINVAL;
        Raise("seek");
    }
    position_ = position;
}

std::uint64_t InputFile::Size() const {
    if (inMemory_) return memory_.size();
    struct stat info {};
    if (::fstat(Fd(file_), &info) != 0) Raise("stat");
    return static_cast<std::uint64_t>(info.st_size);
}

FileIdentity InputFile::Identity() const {
    if (inMemory_) return {};
    struct stat info {};
    if (::fstat(Fd(file_), &info) != 0) Raise("stat");
    return IdentityFrom(info);
}

FileTime InputFile::ModificationTime() const {
    if (inMemory_) return {};
    struct stat info {};
    if (::fstat(Fd(file_), &info) != 0) Raise("stat");
    return TimeFrom(info);
}

// `flags` decides what happens to an existing file: O_TRUNC empties it, O_EXCL makes the open fail
// with EEXIST. The mode 0666 is narrowed by the process's umask.
Result<OutputFile> OutputFile::OpenWith(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | flags, 0666);
    if (fd < 0) return SystemFailure(errno);
    return OutputFile(detail::OwnedFile(fd), path);
}

Result<OutputFile> OutputFile::Create(const std::filesystem::path& path) { return OpenWith(path, O_TRUNC); }

Result<OutputFile> OutputFile::CreateNew(const std::filesystem::path& path) { return OpenWith(path, O_EXCL); }

Result<OutputFile> OutputFile::CreateNewLocked(const std::filesystem::path& path) {
    auto file = CreateNew(path);
    if (!file) return file;
    const int fd = Fd(file->file_);
    // Other flock errors, such as a file system without locks, let the file through unlocked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
        // Someone who clears away unlocked files took it between the create
        // and the lock; it is theirs to remove.
        return SystemFailure(EAGAIN);
    }
    if (!NamesOpenFile(path, fd)) {
        // Removed (and perhaps made anew by someone else) before the lock.
        return SystemFailure(EAGAIN);
    }
    return file;
}

void OutputFile::Write(std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(Fd(file_), data.data() + done, data.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            Raise("write");
        }
        done += static_cast<std::size_t>(put);
    }
    if (digest_ != nullptr) digest_->Wrote(position_, data);
    position_ += data.size();
}

void OutputFile::Seek(std::uint64_t position) {
    position_ = position;
    SeekTo(Fd(file_), position);
}

void OutputFile::StartSync() noexcept {
#if defined(__linux__)
    // Only a start: the writes are handed to the device without waiting;
    // Sync still decides and reports. A file system that cannot is no
    // fault here.
    (void)::sync_file_range(Fd(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

Status OutputFile::SyncFileSystem() {
#if defined(__linux__)
    if (::syncfs(Fd(file_)) != 0) return SystemFailure(errno);
    return {};
#else
    return SystemFailure(ENOSYS);
#endif
}

FileIdentity OutputFile::Identity() const {
    struct stat info {};
    if (::fstat(Fd(file_), &info) != 0) Raise("stat");
    return IdentityFrom(info);
}

void OutputFile::Sync() {
    if (::fdatasync(Fd(file_)) != 0 && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) Raise("sync");
}

void OutputFile::SetModificationTime(FileTime time) {
    struct timespec times[2] {};
    // The access time becomes now: FUSE drivers that set both times at once
    // (fusefat, exfat-fuse) leave the modification time too as it was when
    // the access time is to stay.
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = static_cast<time_t>(time.seconds);
    times[1].tv_nsec = static_cast<long>(time.nanoseconds);
    if (::futimens(Fd(file_), times) != 0) Raise("set the time");
}

void OutputFile::Close() { file_.Close(); }

// The rename works on names, so the descriptor and its lock stay as they are. When it fails, path_
// keeps the old name for RemoveAndClose.
Status OutputFile::MoveOver(const std::filesystem::path& target) {
    if (Status renamed = RenameOver(path_, target); !renamed) return renamed;
    path_ = target;
    return {};
}

Status OutputFile::MoveToFreeName(const std::filesystem::path& target) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        return SystemFailure(errno);
    }
    path_ = target;
    return {};
#else
    (void)target;
    return SystemFailure(ENOSYS);
#endif
}

void OutputFile::RemoveAndClose() noexcept {
    // After Close() this does nothing, so a finished file is kept.
    if (!file_.Valid()) return;
    ::unlink(path_.c_str());
    // Closes the descriptor only after the unlink, so a lock on it holds until the name is gone.
    file_ = detail::OwnedFile();
}

// Replaces `to` in one step, but only within one file system; across two it fails with EXDEV.
Status RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return SystemFailure(errno);
}

Status RemoveFile(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) == 0) return {};
    return SystemFailure(errno);
}

// Unlike RenameOver, this never replaces: an existing `link` gives EEXIST.
Status LinkFile(const std::filesystem::path& existing, const std::filesystem::path& link) {
    if (::link(existing.c_str(), link.c_str()) == 0) return {};
    return SystemFailure(errno);
}

// stat follows links, so a link and its target give the same identity.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return IdentityFrom(info);
}

std::optional<FileTime> ModificationTimeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return TimeFrom(info);
}

} // namespace corvane::platform
