/*
 * Walks a folder tree depth first and hands each file whose name passes IsCandidate to a callback,
 * together with the output folder it belongs to. Each folder is read whole and sorted by
 * ListingOrder before its first entry is used, so the order does not hang on the file system. The
 * open folders form a stack of Level records, which serves both to resume a parent and to detect
 * links that loop back. TargetFolder is built once before the walk and keeps outputs lying below
 * the source from being taken as input.
 */
#include "batch/walk.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/folder.h"
#include "platform/path.h"

namespace corvane::batch {

namespace fs = std::filesystem;

bool IsCandidate(const fs::path& fileName) {
    const std::string name = platform::PathToUtf8(fileName);
    // Only the last dot counts: "take.wav.bak" gives "bak" and fails, while "take.WAV2" gives
    // "wav2" and passes.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string tail = name.substr(dot + 1);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which UTF-8 bytes are where char is signed.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail.find("wav") != std::string::npos;
}

// A strict order that ties only for identical strings, so std::sort gives one result for any set
// of distinct names. Case is ignored first and decides only between names that are otherwise
// equal.
bool ListingOrder(const std::string& a, const std::string& b) {
    // Not std::toupper: its answer depends on the locale.
    const auto folded = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Folding up rather than down matters for the characters between 'Z' and 'a': '_' (0x5F)
        // sorts after 'A' (0x41), so "aab" comes before "a_b".
        return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
    };
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return folded(x) == folded(y); });
    if (mismatch.first != a.end() && mismatch.second != b.end()) {
        return folded(*mismatch.first) < folded(*mismatch.second);
    }
    // Reached when one name is a prefix of the other apart from case: the shorter goes first. At
    // equal length the raw bytes decide, so "A.wav" precedes "a.wav".
    if (a.size() != b.size()) return a.size() < b.size();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

namespace {

using Identity = decltype(platform::IdentityOf(fs::path()));

// A folder's entries in ListingOrder, "." and ".." left out; nullopt (why in
// `error`) when the folder cannot be listed to its end.
std::optional<std::vector<platform::FolderEntry>> SortedListing(const fs::path& folder, int& error) {
    auto search = platform::FolderSearch::Open(folder, &error);
    if (!search) return std::nullopt;
    std::vector<platform::FolderEntry> entries;
    while (auto entry = search->Next(&error)) {
        if (entry->name == "." || entry->name == "..") continue;
        entries.push_back(std::move(*entry));
    }
    // The loop ends the same way at the last entry and on a failure; the error number tells them
    // apart, and a partial listing is dropped.
    if (error != 0) return std::nullopt;
    std::sort(entries.begin(), entries.end(),
              [](const platform::FolderEntry& x, const platform::FolderEntry& y) { return ListingOrder(x.name, y.name); });
    return entries;
}

// An absolute path without "." and ".." parts or a trailing separator.
fs::path NormalPath(const fs::path& path) {
    std::error_code error;
    fs::path normal = fs::absolute(path, error).lexically_normal();
    // When the path cannot be made absolute, its written form is still normalised, so comparisons
    // have something to work with.
    if (error) normal = path.lexically_normal();
    // "/a/b/" becomes "/a/b", since fs::path compares the two as different. A bare root has no
    // relative part and keeps its separator.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

// The target folder as the walk recognises it: by identity when it exists,
// and by its normalised path, as written and with the links in the part
// that exists resolved.
// (An empty target names no folder.)
struct TargetFolder {
    Identity identity;
    fs::path normal;
    fs::path resolved;

    explicit TargetFolder(const fs::path& target) {
        if (target.empty()) return;
        identity = platform::IdentityOf(target);
        normal = NormalPath(target);
        std::error_code error;
        resolved = fs::weakly_canonical(normal, error);
        if (error) resolved = normal;
    }
    bool Is(const Identity& folderIdentity, const fs::path& folderNormal, const fs::path& folderResolved) const {
        if (normal.empty()) return false;
        // The first test needs a known identity, or two folders without one would count as the
        // same. The path tests also recognise a target that did not exist when this object was
        // built.
        return (identity && folderIdentity == identity) || folderNormal == normal || folderResolved == resolved;
    }
};

// The candidate that a folder's file entry makes (no check of its name).
Candidate CandidateOf(const platform::FolderEntry& entry, const fs::path& source, const fs::path& target) {
    fs::path name = platform::Utf8ToPath(entry.name);
    fs::path path = source / name;
    // An entry with an error number is passed on as a regular file whatever its kind, with the
    // number beside it.
    return Candidate{std::move(path), std::move(name), target,
                     entry.kind == platform::EntryKind::RegularFile || entry.error != 0, entry.error};
}

// The candidates among a folder's entries, in their order.
std::vector<Candidate> CandidatesOf(const std::vector<platform::FolderEntry>& entries, const fs::path& source,
                                    const fs::path& target) {
    std::vector<Candidate> candidates;
    for (const auto& entry : entries) {
        // The same two tests as in the walk itself, so the list announced for a folder matches its
        // later visits, in order, unless a stop cuts them off.
        if (entry.kind != platform::EntryKind::Folder && IsCandidate(entry.name)) {
            candidates.push_back(CandidateOf(entry, source, target));
        }
    }
    return candidates;
}

// One folder being walked, with where its outputs go.
struct Level {
    std::vector<platform::FolderEntry> entries;
    // Index of the entry to take next; the walk resumes here once a sub-folder is done.
    std::size_t next = 0;
    fs::path source;
    fs::path target;
    Identity identity;
    fs::path normal;   // source, normalised
    fs::path resolved; // source with the links above it resolved
};

} // namespace

convert::Status VisitCandidates(const fs::path& source, const fs::path& target, bool mirrorSubfolders,
                     const std::atomic<bool>& stopRequested, const std::function<void(const Candidate&)>& visit,
                     const std::function<void(const fs::path&, const std::string&)>& unlisted,
                     const std::function<void(std::span<const Candidate>)>& listed) {
    int error = 0;
    auto top = SortedListing(source, error);
    // Only the top folder's listing failure ends the walk, and it does so before any callback has
    // run.
    if (!top) return convert::Failure{error, "cannot list the folder: " + platform::ErrorText(error),
                                    convert::FailureReason::FolderUnlisted};
    const TargetFolder targetFolder(target);

    Level first{std::move(*top), 0, source, target, platform::IdentityOf(source), NormalPath(source), {}};
    std::error_code resolveError;
    // Only the top is resolved on disk. Deeper levels append their name to it: "/data/in" and "x"
    // give "/data/in/x".
    first.resolved = fs::weakly_canonical(first.normal, resolveError);
    if (resolveError) first.resolved = first.normal;

    // Depth first with an explicit stack: a deep tree costs heap, not stack.
    if (listed) listed(CandidatesOf(first.entries, first.source, first.target));
    std::vector<Level> stack;
    stack.push_back(std::move(first));
    while (!stack.empty()) {
        // Tested before each entry. Leaving here still returns a status without failure, so a
        // caller learns of the stop from the flag itself.
        if (stopRequested.load(std::memory_order_relaxed)) break;
        Level& level = stack.back();
        if (level.next == level.entries.size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the entry is handled, so every `continue` below makes
        // progress.
        const platform::FolderEntry& entry = level.entries[level.next++];
        const fs::path name = platform::Utf8ToPath(entry.name);
        const fs::path path = level.source / name;
        if (entry.kind == platform::EntryKind::Folder) {
            // Applies to folders alone: a file named ".x.wav" is still a candidate.
            if (entry.name.starts_with('.')) continue;
            const auto identity = platform::IdentityOf(path);
            // The stack holds just the folders on the current path, so a link back to one of them
            // is cut, while a folder reached through two sibling links is walked twice.
            const bool loop = identity && std::any_of(stack.begin(), stack.end(), [&](const Level& l) {
                                  return l.identity == identity;
                              });
            if (loop) continue;
            fs::path normal = level.normal / name;
            fs::path resolved = level.resolved / name;
            // Sub-folders alone are checked: when target and source are the same folder, its own
            // files are still visited.
            if (targetFolder.Is(identity, normal, resolved)) continue;
            auto entries = SortedListing(path, error);
            if (!entries) {
                if (unlisted) unlisted(path, "cannot list the folder: " + platform::ErrorText(error));
                continue;
            }
            // With target "out", files in sub-folder "a" go to "out/a" when mirrored and to "out"
            // otherwise, where equal names from different folders meet.
            fs::path subTarget = mirrorSubfolders ? level.target / name : level.target;
            // The span views a temporary vector that ends with this statement, so the callback
            // must copy what it keeps.
            if (listed) listed(CandidatesOf(*entries, path, subTarget));
            // Growing the stack may move its levels, which leaves `level` and `entry` dangling;
            // nothing may use them between here and the next round.
            stack.push_back(Level{std::move(*entries), 0, path, std::move(subTarget), identity, std::move(normal),
                                  std::move(resolved)});
            continue;
        }
        if (!IsCandidate(entry.name)) continue;
        visit(CandidateOf(entry, level.source, level.target));
    }
    return {};
}

} // namespace corvane::batch
