// When two outputs are one file: their paths, compared and hashed as the
// file system compares names, and the output paths a candidate may write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "batch/walk.h"
#include "convert/settings.h"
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

// The output path of the recording as a whole: what a run counts it by.
std::filesystem::path OutputPath(const Candidate& candidate, const convert::ConversionSettings& settings);

// Every output path a candidate may write: with split channels, whether a
// recording is split is known only from its header, so its own name and
// both channel names count.
std::vector<std::filesystem::path> PossibleOutputs(const Candidate& candidate,
                                                   const convert::ConversionSettings& settings);

// A 64-bit hash of an output path (of its OutputName), equal for paths that
// are one output.
std::uint64_t OutputHash(const std::filesystem::path& output, platform::FolderTraitsCache* traits);

// The hashes of PossibleOutputs, sorted, each once.
std::vector<std::uint64_t> PossibleOutputHashes(const Candidate& candidate, const convert::ConversionSettings& settings,
                                                platform::FolderTraitsCache* traits);

// The hashes that occur more than once among the sorted `hashes`, with
// their counts.
std::vector<std::pair<std::uint64_t, std::size_t>> RepeatedHashes(const std::vector<std::uint64_t>& hashes);

} // namespace corvane::batch
