// The folder walk of a conversion run, shared by the command line and the
// dialog (no UI here).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "convert/recording.h"
#include "convert/settings.h"

namespace corvane::batch {

// Status texts of a run, in UTF-8.
std::string ConvertingStatus(const std::filesystem::path& fileName); // "正在转：<name>"
inline constexpr const char* kDoneStatus = "转换完成";

// True when the file name's extension (from its last dot) contains "wav" in
// any case.
bool IsCandidate(const std::filesystem::path& fileName);

// A candidate found by the walk.
struct Candidate {
    std::filesystem::path sourcePath;   // folder + name
    std::filesystem::path fileName;     // the bare name
    std::filesystem::path outputFolder; // target folder (or its mirrored sub-folder)
    bool regularFile = true;            // false for pipes, devices, dangling links
};

// Visits the candidates below `source` depth first, in the order the file
// system lists them. Folders whose names begin with a dot, and symlinked
// folders that lead back into the current path, are passed over.
// The stop flag is tested after every entry. A sub-folder that cannot be
// listed is passed over and named to `unlisted` (with the reason) when given.
// Returns false when `source` cannot be listed.
bool VisitCandidates(const std::filesystem::path& source, const std::filesystem::path& target,
                     bool mirrorSubfolders, const std::atomic<bool>& stopRequested,
                     const std::function<void(const Candidate&)>& visit,
                     const std::function<void(const std::filesystem::path&, const std::string&)>& unlisted = {});

struct WalkCallbacks {
    // A status text for the user ("正在转：..."); may be empty.
    std::function<void(const std::string&)> status;
    // The outcome of one candidate; may be empty.
    std::function<void(const Candidate&, const convert::ConvertReport&)> converted;
};

// Walks `source` and converts every candidate, one at a time, into `target`
// (or its mirrored sub-folders). True when the walk reached its end or saw
// the stop flag; false when `source` cannot be listed.
bool WalkFolder(const std::filesystem::path& source, const std::filesystem::path& target,
                const convert::ConversionSettings& settings, const std::atomic<bool>& stopRequested,
                const WalkCallbacks& callbacks);

} // namespace corvane::batch
