// Faults in the reads of one file, injected at an exact position.
//
// This test program provides its own read() and pread(): while a ReadFault is armed,
// the first read of the chosen file (recognised by device and inode) that
// starts at or after `position` runs the fault's action first. The action can
// change the file system under the reader (shrink, remove or replace the
// file) or make that read and every later read of the file fail with EIO.
// Everything else reads as usual.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace corvane::reliability {

class ReadFault {
public:
    // Empty `action`: the read fails with EIO, and so does every later one.
    ReadFault(const std::filesystem::path& file, std::uint64_t position, std::function<void()> action = {});
    ~ReadFault();
    ReadFault(const ReadFault&) = delete;
    ReadFault& operator=(const ReadFault&) = delete;

    bool Fired() const { return fired_.load(); }

    // Called by read() and pread(): true when this read must fail. `at` is
    // where the read starts (negative: the file's current position).
    bool BeforeRead(int fd, std::int64_t at);

private:
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::uint64_t position_;
    std::function<void()> action_;
    std::atomic<bool> fired_{false};
};

} // namespace corvane::reliability
