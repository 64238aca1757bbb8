// Folders: creation and the directory search of the folder walk.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"

namespace corvane::platform {

// Creates one folder; a failure (SystemFailure) when it cannot be made or
// already exists, its code the system's error (EEXIST, ENOENT for a missing
// folder along the way, ...).
Status CreateFolder(const std::filesystem::path& path);

enum class EntryKind { Folder, RegularFile, Other };

struct FolderEntry {
    std::string name;     // the entry's own name, no folder
    EntryKind kind;       // symlinks are resolved; a dangling one is Other
    bool symlink = false; // the entry itself is a symbolic link
    // The system's error when the entry cannot be examined (a dangling or
    // looping link, a folder that may not be searched); 0 otherwise. Such an
    // entry is Other, or Folder when the listing itself says it is one.
    int error = 0;
};

// Lists one folder, entries in the order the file system returns them
// ("." and ".." included, as the file system reports them).
class FolderSearch {
public:
    // A failure (SystemFailure) when the folder cannot be listed.
    static Result<FolderSearch> Open(const std::filesystem::path& folder);
    ~FolderSearch();
    FolderSearch(FolderSearch&& other) noexcept;
    FolderSearch& operator=(FolderSearch&&) = delete;
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;

    // The next entry; nullopt at the end of the folder (*error set to 0 when
    // given) or when the listing fails (*error set to the system's error).
    std::optional<FolderEntry> Next(int* error = nullptr);

private:
    struct State;
    explicit FolderSearch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace corvane::platform
