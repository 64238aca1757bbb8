// The candidates a list names (the command line's --files-from): paths
// below SOURCE, for a run and for a scan alike.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "batch/run_types.h"
#include "batch/shard.h"

namespace corvane::batch {

// A path or reason that could not be a candidate: shown with its reason.
struct Refusal {
    std::string what;
    std::string reason;
};

// LIST: paths relative to SOURCE, given to a run as it reads them; an
// absolute path inside SOURCE stands for the same path relative to it (a
// list made with `find /archive`). Paths that would leave SOURCE (or,
// mirrored, TARGET) are refused, and so are folders. A UTF-8 byte-order
// mark before the first line is no part of it. A list file is read again
// for each read of the run; standard input, which can be read only once, is
// kept (its lines, one after the other).
class ListFeed {
public:
    ListFeed(std::string list, std::filesystem::path source, std::filesystem::path target, bool mirror);

    // Only the listed paths of `shard`'s files, told apart before anything
    // is asked of the file system: the other shards' lines cost no system
    // call (a folder listed is refused by the shard of its name). The
    // filter must outlive the feed.
    void TakeOnly(const ShardFilter* shard) { shard_ = shard; }

    // What the last read refused.
    const std::vector<Refusal>& Refused() const { return refused_; }

    convert::Status operator()(const FeedSink& sink);

private:
    // An absolute `path` as a path relative to SOURCE: by their written
    // forms, or else with the links of the folders on the way resolved.
    // Empty when it lies outside.
    std::filesystem::path BelowSource(const std::filesystem::path& path) const;

    convert::Status Read(std::istream& in, const FeedSink& sink, std::string* keep = nullptr);

    std::string list_;
    std::filesystem::path source_;
    std::filesystem::path sourceAbsolute_; // SOURCE made absolute, without "." and ".."
    std::filesystem::path sourceResolved_; // with its links resolved (empty when that failed)
    std::filesystem::path target_;
    bool mirror_;
    const ShardFilter* shard_ = nullptr;
    std::optional<std::string> kept_;
    std::vector<Refusal> refused_;
};

} // namespace corvane::batch
