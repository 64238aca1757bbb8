// The folder walk of a conversion run, shared by the command line and the
// dialog (no UI here).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "convert/result.h"

namespace corvane::batch {

// True when the file name's extension (from its last dot) contains "wav" in
// any case.
bool IsCandidate(const std::filesystem::path& fileName);

// A candidate found by the walk.
struct Candidate {
    std::filesystem::path sourcePath;   // folder + name
    std::filesystem::path fileName;     // the bare name
    std::filesystem::path outputFolder; // target folder (or its mirrored sub-folder)
    bool regularFile = true;            // false for pipes and devices: passed over
    int accessError = 0;                // the system's error when it cannot be reached (a dangling link)
};

// The order in which the walk visits a folder's entries: names compared byte
// by byte with the ASCII letters folded to upper case (as NTFS orders its
// listings), ties broken by the plain bytes, so "a.wav" < "B.wav" < "b.wav" <
// "_x.wav". Other bytes, UTF-8 sequences included, compare as they are, so
// the order depends on the names alone: never on the file system or locale.
bool ListingOrder(const std::string& a, const std::string& b);

// Visits the candidates below `source` depth first, each folder's entries in
// ListingOrder. Passed over: folders whose names begin with a dot, symlinked
// folders that lead back into the current path, and `target` with everything
// below it when it lies inside `source` (the same folder, or the same path
// once normalised, so also before `target` exists).
// The stop flag is tested after every entry. A sub-folder that cannot be
// listed, at once or part way through its listing, is passed over and named
// to `unlisted` (with the reason) when given.
// When given, `listed` receives each folder's candidates, in the order in
// which they will be visited, as soon as the folder is listed.
// A failure (with the system's error) when `source` cannot be listed, at
// once or part way.
// Memory holds the listings of the folders on the way down, nothing more.
convert::Status VisitCandidates(const std::filesystem::path& source, const std::filesystem::path& target,
                     bool mirrorSubfolders, const std::atomic<bool>& stopRequested,
                     const std::function<void(const Candidate&)>& visit,
                     const std::function<void(const std::filesystem::path&, const std::string&)>& unlisted = {},
                     const std::function<void(std::span<const Candidate>)>& listed = {});

} // namespace corvane::batch
