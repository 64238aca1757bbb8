#include "platform/folder.h"

#include <cerrno>

#include "platform/file.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform {

Status CreateFolder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    return SystemFailure(errno);
}

struct FolderSearch::State {
    DIR* dir = nullptr;
    // An entry of the folder could be looked up: the folder may be searched,
    // and the kinds its listing gives are taken as they are.
    bool searchable = false;
    ~State() {
        if (dir != nullptr) ::closedir(dir);
    }
};

FolderSearch::FolderSearch(std::unique_ptr<State> state) : state_(std::move(state)) {}

Result<FolderSearch> FolderSearch::Open(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return SystemFailure(errno);
    auto state = std::make_unique<State>();
    state->dir = dir;
    return FolderSearch(std::move(state));
}

// Defaulted here rather than in the header because unique_ptr needs the complete State to delete
// it.
FolderSearch::~FolderSearch() = default;

FolderSearch::FolderSearch(FolderSearch&& other) noexcept = default;

std::optional<FolderEntry> FolderSearch::Next(int* error) {
    // readdir tells its end from a failure only through errno.
    errno = 0;
    const dirent* entry = ::readdir(state_->dir);
    if (entry == nullptr) {
        if (error) *error = errno;
        return std::nullopt;
    }
    if (error) *error = 0;
    FolderEntry result{entry->d_name, EntryKind::Other, false, 0};
    // Most file systems give the kind of an entry with the listing: once
    // the folder is known to be searchable, only a link, or an entry of no
    // stated kind, is looked up.
    if (state_->searchable && entry->d_type == DT_REG) {
        result.kind = EntryKind::RegularFile;
        return result;
    }
    if (state_->searchable && entry->d_type == DT_DIR) {
        result.kind = EntryKind::Folder;
        return result;
    }
    struct stat info {};
    const int dirFd = ::dirfd(state_->dir);
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        result.error = errno;
        if (entry->d_type == DT_DIR) result.kind = EntryKind::Folder;
        return result;
    }
    state_->searchable = true;
    if (S_ISLNK(info.st_mode)) {
        result.symlink = true;
        if (::fstatat(dirFd, entry->d_name, &info, 0) != 0) {
            result.error = errno;
            return result;
        }
    }
    if (S_ISDIR(info.st_mode)) {
        result.kind = EntryKind::Folder;
    } else if (S_ISREG(info.st_mode)) {
        result.kind = EntryKind::RegularFile;
    }
    return result;
}

} // namespace corvane::platform
