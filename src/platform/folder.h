// Folders: creation and the directory search of the folder walk.
#pragma once

#include <dirent.h>

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::platform {

// Creates one folder; false when it cannot be made or already exists.
bool CreateFolder(const std::filesystem::path& path);

enum class EntryKind { Folder, RegularFile, Other };

struct FolderEntry {
    std::string name;     // the entry's own name, no folder
    EntryKind kind;       // symlinks are resolved; a dangling one is Other
    bool symlink = false; // the entry itself is a symbolic link
};

// Lists one folder, entries in the order the file system returns them
// ("." and ".." included, as the file system reports them).
class FolderSearch {
public:
    // nullopt when the folder cannot be listed (why in *error when given).
    static std::optional<FolderSearch> Open(const std::filesystem::path& folder, int* error = nullptr);
    ~FolderSearch();
    FolderSearch(FolderSearch&& other) noexcept;
    FolderSearch& operator=(FolderSearch&&) = delete;
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;

    // The next entry, or nullopt at the end or when fetching fails.
    std::optional<FolderEntry> Next();

private:
    FolderSearch(DIR* dir, std::filesystem::path folder) : dir_(dir), folder_(std::move(folder)) {}
    DIR* dir_;
    std::filesystem::path folder_;
};

} // namespace corvane::platform
