// What the file system of an output folder keeps of names and times, found
// by a probe in the folder itself: whether it tells names apart by case,
// and to what step it keeps modification times; and whether it is held in
// memory alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "platform/file.h"

namespace corvane::platform {

// How a file system keeps a modification time it is given: on a grid of
// `step` nanoseconds (1 where it keeps every nanosecond), the time given
// rounded to it down, up or to the nearest point.
struct TimeGrain {
    enum class Rounding { Down, Up, Nearest };
    std::int64_t step = 1;
    Rounding rounding = Rounding::Down;

    // The time a file given `time` has when it is read back.
    FileTime Kept(FileTime time) const;
    friend bool operator==(const TimeGrain&, const TimeGrain&) = default;
};

struct FolderTraits {
    // Two names that differ only in case are one file there.
    bool ignoresCase = false;
    TimeGrain times;
    // Held in memory alone (HeldInMemory): an output there is whole once
    // written, with no sync to wait for.
    bool heldInMemory = false;
};

// Probes `folder` (an existing folder that may be written): makes a
// temporary file in it (a hidden name of the form ".<name>.<8 hex
// digits>.part", as a killed writer leaves them), looks it up under its
// name in upper case, gives it a few known times and reads each back, and
// removes it. None when the probe cannot be made there.
std::optional<FolderTraits> ProbeFolder(const std::filesystem::path& folder);

// The traits of output folders, each file system probed once (by its
// device), each folder asked about once. A folder that does not exist yet
// is asked of the nearest one above it that does (where it will be made).
// Where no probe can be made, names differ by case and times are exact, as
// on this system's own file systems. Safe to share between threads.
class FolderTraitsCache {
public:
    // Without `probe` (a run that may write nothing, not even a probe) no
    // folder is probed: every one is taken as this system's own.
    explicit FolderTraitsCache(bool probe = true) : probe_(probe) {}

    FolderTraits Of(const std::filesystem::path& folder);
    bool IgnoresCase(const std::filesystem::path& folder) { return Of(folder).ignoresCase; }

private:
    bool probe_ = true;
    std::mutex mutex_;
    std::map<std::filesystem::path, FolderTraits> byFolder_;
    std::map<std::uint64_t, FolderTraits> byDevice_;
};

// The path's text folded to upper case as the Windows invariant locale
// folds it (UTF-16 code units of the basic plane; any other text, and
// bytes that are no UTF-8, unchanged): the one text of every path that
// names one file where names ignore case.
std::filesystem::path::string_type CaseFoldedName(const std::filesystem::path& path);

} // namespace corvane::platform
