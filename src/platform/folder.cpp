/*
 * Makes folders and lists them through the POSIX calls. A search owns its directory stream from a
 * successful opendir until its destructor, and classifies each entry as it is read.
 */
#include "platform/folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform {

// The process's umask narrows the 0777.
bool CreateFolder(const std::filesystem::path& path) { return ::mkdir(path.c_str(), 0777) == 0; }

std::optional<FolderSearch> FolderSearch::Open(const std::filesystem::path& folder, int* error) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        if (error) *error = errno;
        return std::nullopt;
    }
    return FolderSearch(dir, folder);
}

FolderSearch::~FolderSearch() {
    if (dir_ != nullptr) ::closedir(dir_);
}

FolderSearch::FolderSearch(FolderSearch&& other) noexcept
    : dir_(other.dir_), folder_(std::move(other.folder_)) {
    // Leaves one owner, so the stream is closed once; Next must not be called on the moved-from
    // search.
    other.dir_ = nullptr;
}

std::optional<FolderEntry> FolderSearch::Next() {
    const dirent* entry = ::readdir(dir_);
    if (entry == nullptr) return std::nullopt;
    FolderEntry result{entry->d_name, EntryKind::Other, false};
    struct stat info {};
    const int dirFd = ::dirfd(dir_);
    // Asks about the entry itself first, so that a link is noticed. An entry removed since it was
    // read stays Other.
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return result;
    if (S_ISLNK(info.st_mode)) {
        result.symlink = true;
        // Now follows the link for the target's kind; a dangling one returns as Other with symlink
        // set.
        if (::fstatat(dirFd, entry->d_name, &info, 0) != 0) return result;
    }
    if (S_ISDIR(info.st_mode)) {
        result.kind = EntryKind::Folder;
    } else if (S_ISREG(info.st_mode)) {
        result.kind = EntryKind::RegularFile;
    }
    return result;
}

} // namespace corvane::platform
