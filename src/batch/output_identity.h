// When two outputs are one file: their paths, compared and hashed as the
// file system compares names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/folder_traits.h"

namespace corvane::batch {

// The text by which output paths are told apart: folded as Windows folds
// names where the output folder's file system ignores case (always on
// Windows; elsewhere as `traits` finds it), the path's own text otherwise.
std::filesystem::path::string_type OutputName(const std::filesystem::path& output,
                                              platform::FolderTraitsCache* traits);

// Output paths in the file system's order of names (by OutputName): two
// that are one file find neither before the other.
struct OutputPathOrder {
    platform::FolderTraitsCache* traits = nullptr;
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const;
};

using OutputSet = std::set<std::filesystem::path, OutputPathOrder>;
template <class Value>
using OutputMap = std::map<std::filesystem::path, Value, OutputPathOrder>;

// The key of an output path in the collision rule.
std::filesystem::path OutputKey(const std::filesystem::path& path);

// The keys of `paths`, in their order.
std::vector<std::filesystem::path> OutputKeys(const std::vector<std::filesystem::path>& paths);

// A 64-bit hash of an output path's key (of its OutputName), equal for
// paths that are one output.
std::uint64_t OutputHash(const std::filesystem::path& output, platform::FolderTraitsCache* traits);

// The hashes of `outputs`, sorted, each once.
std::vector<std::uint64_t> DistinctHashes(const std::vector<std::filesystem::path>& outputs,
                                          platform::FolderTraitsCache* traits);

// The hashes that occur more than once among the sorted `hashes`, with
// their counts.
std::vector<std::pair<std::uint64_t, std::size_t>> RepeatedHashes(const std::vector<std::uint64_t>& hashes);

} // namespace corvane::batch
