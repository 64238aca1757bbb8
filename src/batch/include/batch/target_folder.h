// TARGET made before a run, so that a folder that cannot be made is bad
// usage at once rather than a failure of every file, and taken away again
// when the run wrote nothing there.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace corvane::batch {

class MadeTargetFolder {
public:
    // Makes `target` and the folders missing above it; `error` says why not.
    MadeTargetFolder(const std::filesystem::path& target, std::error_code& error);
    MadeTargetFolder(const MadeTargetFolder&) = delete;
    MadeTargetFolder& operator=(const MadeTargetFolder&) = delete;

    // Removes, innermost first, the folders made here that are still empty:
    // a run that wrote nothing leaves no TARGET behind.
    void RemoveIfEmpty();

private:
    std::vector<std::filesystem::path> made_; // outermost first
};

} // namespace corvane::batch
