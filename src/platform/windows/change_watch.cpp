#include "platform/change_watch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "system.h"

namespace corvane::platform {

namespace fs = std::filesystem;

// One ReadDirectoryChangesW on the first folder added, with its whole tree
// (bWatchSubtree): the folders added after it lie below it and need no
// watch of their own.
struct ChangeWatch::State {
    bool events = false;
    fs::path root;
    HANDLE folder = INVALID_HANDLE_VALUE;
    HANDLE changed = nullptr; // the overlapped read's event
    HANDLE wake = nullptr;
    OVERLAPPED overlapped{};
    std::vector<DWORD> buffer = std::vector<DWORD>(16 * 1024); // 64 KiB, DWORD-aligned
    bool reading = false;

    bool StartRead() {
        ::ResetEvent(changed);
        overlapped = OVERLAPPED{};
        overlapped.hEvent = changed;
        constexpr DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                 FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
        reading = ::ReadDirectoryChangesW(folder, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(DWORD)),
                                          TRUE, filter, nullptr, &overlapped, nullptr) != 0;
        return reading;
    }

    ~State() {
        if (folder != INVALID_HANDLE_VALUE) {
            if (reading) {
                ::CancelIoEx(folder, &overlapped);
                DWORD ignored = 0;
                ::GetOverlappedResult(folder, &overlapped, &ignored, TRUE);
            }
            ::CloseHandle(folder);
        }
        if (changed) ::CloseHandle(changed);
        if (wake) ::CloseHandle(wake);
    }
};

ChangeWatch::ChangeWatch(bool events) : state_(std::make_unique<State>()) {
    state_->events = events;
    state_->changed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    state_->wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

ChangeWatch::~ChangeWatch() = default;

ChangeWatch::Added ChangeWatch::Add(const fs::path& folder) {
    if (!state_->events) return Added::Off;
    if (state_->folder != INVALID_HANDLE_VALUE) return state_->reading ? Added::Watching : Added::Failed;
    state_->folder = ::CreateFileW(windows::SystemPath(folder).c_str(), FILE_LIST_DIRECTORY,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (state_->folder == INVALID_HANDLE_VALUE) return Added::Failed;
    state_->root = folder;
    return state_->StartRead() ? Added::Watching : Added::Failed;
}

ChangeWatch::Changes ChangeWatch::Wait(std::chrono::milliseconds timeout) {
    Changes changes;
    HANDLE handles[2] = {state_->wake, state_->changed};
    const DWORD count = state_->reading ? 2 : 1;
    const auto milliseconds = static_cast<DWORD>(std::clamp<std::int64_t>(timeout.count(), 0, 0x7FFFFFFF));
    const DWORD ready = ::WaitForMultipleObjects(count, handles, FALSE, milliseconds);
    if (ready == WAIT_OBJECT_0) {
        changes.woken = true;
        return changes;
    }
    if (ready != WAIT_OBJECT_0 + 1) return changes;
    DWORD got = 0;
    if (!::GetOverlappedResult(state_->folder, &state_->overlapped, &got, FALSE)) {
        changes.overflow = true;
    } else if (got == 0) {
        // The system's buffer overflowed: the events are lost.
        changes.overflow = true;
    } else {
        const auto* bytes = reinterpret_cast<const unsigned char*>(state_->buffer.data());
        for (DWORD at = 0;;) {
            FILE_NOTIFY_INFORMATION info;
            std::memcpy(&info, bytes + at, sizeof info - sizeof info.FileName);
            std::wstring name(info.FileNameLength / sizeof(wchar_t), L'\0');
            std::memcpy(name.data(), bytes + at + offsetof(FILE_NOTIFY_INFORMATION, FileName), info.FileNameLength);
            changes.paths.push_back(state_->root / fs::path(name));
            if (info.NextEntryOffset == 0) break;
            at += info.NextEntryOffset;
        }
    }
    if (!state_->StartRead()) changes.overflow = true;
    return changes;
}

void ChangeWatch::Wake() noexcept { ::SetEvent(state_->wake); }

} // namespace corvane::platform
