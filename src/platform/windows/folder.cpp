#include "platform/folder.h"

#include "platform/file.h"
#include "platform/path.h"
#include "system.h"

namespace corvane::platform {

Status CreateFolder(const std::filesystem::path& path) {
    if (::CreateDirectoryW(windows::SystemPath(path).c_str(), nullptr) != 0) return {};
    return SystemFailure(windows::LastCode());
}

struct FolderSearch::State {
    std::wstring folder; // in the system's form, ending in a backslash
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found{};
    bool pending = false; // `found` holds an entry not yet handed out
    ~State() {
        if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
    }
};

FolderSearch::FolderSearch(std::unique_ptr<State> state) : state_(std::move(state)) {}

Result<FolderSearch> FolderSearch::Open(const std::filesystem::path& folder) {
    auto state = std::make_unique<State>();
    state->folder = windows::SystemPath(folder);
    if (!state->folder.empty() && state->folder.back() != L'\\') state->folder.push_back(L'\\');
    const std::wstring pattern = state->folder + L'*';
    state->find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state->found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (state->find == INVALID_HANDLE_VALUE) {
        const DWORD failure = ::GetLastError();
        // Only a drive's root can hold nothing at all, not even "." and "..".
        if (failure != ERROR_FILE_NOT_FOUND) return SystemFailure(windows::CodeOf(failure));
    } else {
        state->pending = true;
    }
    return FolderSearch(std::move(state));
}

FolderSearch::~FolderSearch() = default;

FolderSearch::FolderSearch(FolderSearch&& other) noexcept = default;

std::optional<FolderEntry> FolderSearch::Next(int* error) {
    State& state = *state_;
    if (!state.pending) {
        if (state.find == INVALID_HANDLE_VALUE || !::FindNextFileW(state.find, &state.found)) {
            const DWORD failure = state.find == INVALID_HANDLE_VALUE ? ERROR_NO_MORE_FILES : ::GetLastError();
            if (error) *error = failure == ERROR_NO_MORE_FILES ? 0 : windows::CodeOf(failure);
            return std::nullopt;
        }
    }
    state.pending = false;
    if (error) *error = 0;
    const WIN32_FIND_DATAW& found = state.found;
    FolderEntry result{PathToUtf8(std::filesystem::path(found.cFileName)), EntryKind::Other, false, 0};
    DWORD attributes = found.dwFileAttributes;
    // Symbolic links and junctions (name surrogates) are reported as links,
    // with the kind of what they point to; other reparse points (cloud
    // placeholders, deduplicated files) are the files they stand for. A
    // reparse point without a tag (wine's view of a POSIX symbolic link) is
    // a link too.
    const DWORD tag = found.dwReserved0;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (tag == 0 || IsReparseTagNameSurrogate(tag))) {
        result.symlink = true;
        const std::wstring path = state.folder + found.cFileName;
        const HANDLE target = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (target == INVALID_HANDLE_VALUE) {
            result.error = windows::LastCode();
            return result;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = ::GetFileInformationByHandle(target, &info);
        const DWORD failure = ::GetLastError();
        ::CloseHandle(target);
        if (!known) {
            result.error = windows::CodeOf(failure);
            return result;
        }
        attributes = info.dwFileAttributes;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.kind = EntryKind::Folder;
    } else if ((attributes & FILE_ATTRIBUTE_DEVICE) == 0) {
        result.kind = EntryKind::RegularFile;
    }
    return result;
}

} // namespace corvane::platform
