#include "batch/target_folder.h"

namespace corvane::batch {

namespace fs = std::filesystem;

MadeTargetFolder::MadeTargetFolder(const fs::path& target, std::error_code& error) {
    error.clear();
    if (fs::is_directory(target, error)) return;
    // The folders to be made, from the first one missing down.
    std::vector<fs::path> missing;
    fs::path normal = target.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    for (fs::path folder = normal; !folder.empty(); folder = folder.parent_path()) {
        std::error_code asked;
        if (fs::exists(folder, asked) || asked) break;
        missing.push_back(folder);
        if (folder == folder.parent_path()) break;
    }
    error.clear();
    fs::create_directories(target, error);
    if (error) return;
    made_.assign(missing.rbegin(), missing.rend());
}

void MadeTargetFolder::RemoveIfEmpty() {
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
        std::error_code error;
        if (!fs::is_empty(*folder, error) || error) return;
        fs::remove(*folder, error);
        if (error) return;
    }
    made_.clear();
}

} // namespace corvane::batch
