#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "system.h"

namespace corvane::platform {

namespace {

// What OutputFile::OpenWith is asked for.
enum Creation : int { kReplace, kNew, kNewHeld };

std::string Describe(const char* operation, int code) { return std::string(operation) + ": " + ErrorText(code); }

[[noreturn]] void Raise(const char* operation) {
    const int code = windows::LastCode();
    throw FileError(Describe(operation, code), code);
}

HANDLE Handle(const detail::OwnedFile& file) { return reinterpret_cast<HANDLE>(file.Get()); }

detail::OwnedFile Own(HANDLE handle) { return detail::OwnedFile(reinterpret_cast<std::intptr_t>(handle)); }

void SeekTo(HANDLE handle, std::uint64_t position) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!::SetFilePointerEx(handle, to, nullptr, FILE_BEGIN)) Raise("seek");
}

constexpr std::uint64_t kTicksPerSecond = 10'000'000; // of 100 ns
constexpr std::uint64_t kNanosecondsPerTick = 100;

FileTime TimeFrom(const FILETIME& time) {
    const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return {static_cast<std::int64_t>(ticks / kTicksPerSecond),
            static_cast<std::int64_t>(ticks % kTicksPerSecond * kNanosecondsPerTick)};
}

FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Why an open that failed with ERROR_ACCESS_DENIED failed, when `path` is
// no regular file at all: a folder (EINVAL) or, when `link` is true and the
// name itself is a link, that link (ELOOP). 0 when neither.
int NotAFile(const std::wstring& path, bool link) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    if (link && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return ELOOP;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EINVAL;
    return 0;
}

// True when the open file is a disk file, not a folder or device.
bool IsRegularFile(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// True when the open file is itself a symbolic link or junction (opened
// with FILE_FLAG_OPEN_REPARSE_POINT).
bool IsLink(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    return ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info) &&
           (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(info.ReparseTag);
}

} // namespace

namespace detail {

OwnedFile::~OwnedFile() {
    if (Valid()) ::CloseHandle(reinterpret_cast<HANDLE>(value_));
}

OwnedFile& OwnedFile::operator=(OwnedFile&& other) noexcept {
    if (this != &other) {
        if (Valid()) ::CloseHandle(reinterpret_cast<HANDLE>(value_));
        value_ = other.value_;
        other.value_ = kInvalid;
    }
    return *this;
}

void OwnedFile::Close() {
    if (!Valid()) return;
    const HANDLE handle = reinterpret_cast<HANDLE>(value_);
    value_ = kInvalid;
    if (!::CloseHandle(handle)) Raise("close");
}

} // namespace detail

FileError::FileError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}

Result<InputFile> InputFile::Open(const std::filesystem::path& path) {
    // Others may read along; no one may write, remove or rename the file
    // while it is read.
    const std::wstring name = windows::SystemPath(path);
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = ::GetLastError();
        const int code = failure == ERROR_ACCESS_DENIED ? NotAFile(name, false) : 0;
        return SystemFailure(code != 0 ? code : windows::CodeOf(failure));
    }
    detail::OwnedFile file = Own(handle);
    if (!IsRegularFile(handle)) return SystemFailure(EINVAL);
    return InputFile(std::move(file));
}

Result<InputFile> InputFile::OpenWhileWritten(const std::filesystem::path& path) {
    const std::wstring name = windows::SystemPath(path);
    const HANDLE handle =
        ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return SystemFailure(windows::CodeOf(::GetLastError()));
    detail::OwnedFile file = Own(handle);
    if (!IsRegularFile(handle)) return SystemFailure(EINVAL);
    return InputFile(std::move(file));
}

Result<InputFile> InputFile::OpenLocked(const std::filesystem::path& path) {
    // No one else may have it open, for reading or writing; removing it
    // stays possible, for the one who holds it to remove it.
    const std::wstring name = windows::SystemPath(path);
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = ::GetLastError();
        const int code = failure == ERROR_ACCESS_DENIED ? NotAFile(name, true) : 0;
        return SystemFailure(code != 0 ? code : windows::CodeOf(failure));
    }
    detail::OwnedFile file = Own(handle);
    if (IsLink(handle)) return SystemFailure(ELOOP);
    if (!IsRegularFile(handle)) return SystemFailure(EINVAL);
    return InputFile(std::move(file));
}

std::size_t InputFile::Read(std::span<std::uint8_t> buffer) {
    if (inMemory_) return ReadMemory(buffer);
    constexpr std::size_t kLargestRead = 1u << 30;
    std::size_t total = 0;
    while (total < buffer.size()) {
        const auto want = static_cast<DWORD>(std::min(buffer.size() - total, kLargestRead));
        DWORD got = 0;
        if (!::ReadFile(Handle(file_), buffer.data() + total, want, &got, nullptr)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            Raise("read");
        }
        if (got == 0) break;
        total += got;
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
    position_ = position;
    SeekTo(Handle(file_), position);
}

std::uint64_t InputFile::Size() const {
    if (inMemory_) return memory_.size();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Handle(file_), &size)) Raise("stat");
    return static_cast<std::uint64_t>(size.QuadPart);
}

FileIdentity InputFile::Identity() const {
    if (inMemory_) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Handle(file_), &info)) Raise("stat");
    return IdentityFrom(info);
}

FileTime InputFile::ModificationTime() const {
    if (inMemory_) return {};
    FILETIME written{};
    if (!::GetFileTime(Handle(file_), nullptr, nullptr, &written)) Raise("stat");
    return TimeFrom(written);
}

Result<OutputFile> OutputFile::OpenWith(const std::filesystem::path& path, int mode) {
    // Others may read it; no one may write, remove or rename it. DELETE
    // access lets the file itself be renamed or removed through its handle.
    const HANDLE handle = ::CreateFileW(windows::SystemPath(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                        nullptr, mode == kReplace ? CREATE_ALWAYS : CREATE_NEW,
                                        mode == kNewHeld ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return SystemFailure(windows::LastCode());
    return OutputFile(Own(handle), path);
}

Result<OutputFile> OutputFile::Create(const std::filesystem::path& path) { return OpenWith(path, kReplace); }

Result<OutputFile> OutputFile::CreateNew(const std::filesystem::path& path) { return OpenWith(path, kNew); }

Result<OutputFile> OutputFile::CreateNewLocked(const std::filesystem::path& path) {
    // The share mode is the lock: it holds from the moment the file exists.
    return OpenWith(path, kNewHeld);
}

void OutputFile::Write(std::span<const std::uint8_t> data) {
    constexpr std::size_t kLargestWrite = 1u << 30;
    std::size_t done = 0;
    while (done < data.size()) {
        const auto want = static_cast<DWORD>(std::min(data.size() - done, kLargestWrite));
        DWORD put = 0;
        if (!::WriteFile(Handle(file_), data.data() + done, want, &put, nullptr)) Raise("write");
        done += put;
    }
    if (digest_ != nullptr) digest_->Wrote(position_, data);
    position_ += data.size();
}

void OutputFile::Seek(std::uint64_t position) {
    position_ = position;
    SeekTo(Handle(file_), position);
}

void OutputFile::StartSync() noexcept {
    // No way to start a flush without waiting for it: Sync does it all.
}

void OutputFile::Sync() {
    if (!::FlushFileBuffers(Handle(file_))) Raise("sync");
}

Status OutputFile::SyncFileSystem() {
    // Flushing a whole volume takes an administrator's handle to it: each
    // file is flushed alone.
    return SystemFailure(ENOSYS);
}

FileIdentity OutputFile::Identity() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Handle(file_), &info)) Raise("stat");
    return IdentityFrom(info);
}

void OutputFile::SetModificationTime(FileTime time) {
    // Once set through a handle, the time is no longer changed by the
    // system for what that handle does (the rename and the close included).
    const std::uint64_t ticks = static_cast<std::uint64_t>(time.seconds) * kTicksPerSecond +
                                static_cast<std::uint64_t>(time.nanoseconds) / kNanosecondsPerTick;
    FILETIME written{};
    written.dwLowDateTime = static_cast<DWORD>(ticks);
    written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    if (!::SetFileTime(Handle(file_), nullptr, nullptr, &written)) Raise("set the time");
}

void OutputFile::Close() { file_.Close(); }

Status OutputFile::MoveOver(const std::filesystem::path& target) { return MoveTo(target, true); }

Status OutputFile::MoveToFreeName(const std::filesystem::path& target) { return MoveTo(target, false); }

Status OutputFile::MoveTo(const std::filesystem::path& target, bool replace) {
    const HANDLE handle = Handle(file_);
    // MoveFileExW would open the file again for removal, which its own share
    // mode refuses: the open handle renames it instead.
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return SystemFailure(windows::LastCode());
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
        FILE_BASIC_INFO shown{};
        shown.FileAttributes = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
        if (shown.FileAttributes == 0) shown.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!::SetFileInformationByHandle(handle, FileBasicInfo, &shown, sizeof shown)) {
            return SystemFailure(windows::LastCode());
        }
    }
    const std::wstring name = windows::SystemPath(target);
    const std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + (name.size() + 1) * sizeof(wchar_t);
    std::vector<std::uint64_t> storage((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    if (!::SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(size))) {
        const int code = windows::LastCode();
        if ((basic.FileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
            ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
        }
        return SystemFailure(code);
    }
    path_ = target;
    return {};
}

void OutputFile::RemoveAndClose() noexcept {
    if (!file_.Valid()) return;
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    const bool marked = ::SetFileInformationByHandle(Handle(file_), FileDispositionInfo, &remove, sizeof remove);
    file_ = detail::OwnedFile();
    if (!marked) ::DeleteFileW(windows::SystemPath(path_).c_str());
}

Status RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::MoveFileExW(windows::SystemPath(from).c_str(), windows::SystemPath(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return {};
    }
    return SystemFailure(windows::LastCode());
}

Status RemoveFile(const std::filesystem::path& path) {
    if (::DeleteFileW(windows::SystemPath(path).c_str())) return {};
    return SystemFailure(windows::LastCode());
}

Status LinkFile(const std::filesystem::path& existing, const std::filesystem::path& link) {
    if (::CreateHardLinkW(windows::SystemPath(link).c_str(), windows::SystemPath(existing).c_str(), nullptr)) {
        return {};
    }
    return SystemFailure(windows::LastCode());
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    // No access asked for: this only reads the file's information, and a
    // folder opens too (FILE_FLAG_BACKUP_SEMANTICS).
    const HANDLE handle = ::CreateFileW(windows::SystemPath(path).c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const detail::OwnedFile file = Own(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
    return IdentityFrom(info);
}

std::optional<FileTime> ModificationTimeOf(const std::filesystem::path& path) {
    // Opened as IdentityOf does, so that a link is followed, but with the
    // right to read the file's attributes, which GetFileTime asks for.
    const HANDLE handle = ::CreateFileW(windows::SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const detail::OwnedFile file = Own(handle);
    FILETIME written{};
    if (!::GetFileTime(handle, nullptr, nullptr, &written)) return std::nullopt;
    return TimeFrom(written);
}

} // namespace corvane::platform
