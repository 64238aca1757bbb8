#include "read_faults.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::reliability {

namespace {

// The fault read() consults; set only while a ReadFault lives.
std::atomic<ReadFault*>& Armed() {
    static std::atomic<ReadFault*> armed{nullptr};
    return armed;
}

} // namespace

ReadFault::ReadFault(const std::filesystem::path& file, std::uint64_t position, std::function<void()> action)
    : position_(position), action_(std::move(action)) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) {
        device_ = static_cast<std::uint64_t>(info.st_dev);
        inode_ = static_cast<std::uint64_t>(info.st_ino);
    }
    Armed().store(this);
}

ReadFault::~ReadFault() { Armed().store(nullptr); }

bool ReadFault::BeforeRead(int fd, std::int64_t at) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_ino) != inode_ ||
        static_cast<std::uint64_t>(info.st_dev) != device_) {
        return false;
    }
    if (at < 0) at = ::lseek(fd, 0, SEEK_CUR);
    if (!fired_.load()) {
        if (at < 0 || static_cast<std::uint64_t>(at) < position_) return false;
        fired_.store(true);
        if (action_) action_();
    }
    return !action_;
}

} // namespace corvane::reliability

// Takes the place of the C library's read() in this program.
extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    if (auto* fault = corvane::reliability::Armed().load(); fault != nullptr && fault->BeforeRead(fd, -1)) {
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, count));
}

// And of pread() (under both of its names), which reads at a position of
// its own.
extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    if (auto* fault = corvane::reliability::Armed().load(); fault != nullptr && fault->BeforeRead(fd, offset)) {
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(::syscall(SYS_pread64, fd, buffer, count, offset));
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) { return pread64(fd, buffer, count, offset); }
