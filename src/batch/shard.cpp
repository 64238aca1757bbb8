#include "batch/shard.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/folder_traits.h"
#include "platform/path.h"

namespace corvane::batch {

namespace fs = std::filesystem;

namespace {

// Absolute, without "." and ".." parts or a trailing separator.
fs::path NormalFolder(const fs::path& folder) {
    std::error_code error;
    fs::path normal = fs::absolute(folder, error).lexically_normal();
    if (error) normal = folder.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

} // namespace

std::string ShardKey(const fs::path& folderBelowSource, const fs::path& fileName) {
    // Every output name of a recording is its stem, perhaps "-1" or "-2",
    // and an extension: two outputs that are one file have stems that are
    // equal without those endings.
    fs::path::string_type stem = fileName.stem().native();
    const auto endsWithChannel = [&stem] {
        return stem.size() >= 2 && stem[stem.size() - 2] == '-' &&
               (stem.back() == '1' || stem.back() == '2');
    };
    while (endsWithChannel()) stem.resize(stem.size() - 2);
    fs::path key = folderBelowSource;
    key /= fs::path(stem);
    std::string text = platform::PathToUtf8(fs::path(platform::CaseFoldedName(key.lexically_normal())));
    if constexpr (fs::path::preferred_separator != '/') std::replace(text.begin(), text.end(), '\\', '/');
    while (text.starts_with("./")) text.erase(0, 2);
    return text;
}

unsigned ShardOfKey(const std::string& key, unsigned count) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return static_cast<unsigned>(hash % (count == 0 ? 1 : count)) + 1;
}

ShardFilter::ShardFilter(Shard shard, fs::path source, bool mirrorSubfolders)
    : shard_(shard), source_(NormalFolder(source)), mirror_(mirrorSubfolders) {
    std::error_code error;
    workingFolder_ = fs::current_path(error);
}

unsigned ShardFilter::ShardOf(const Candidate& candidate) const {
    fs::path below;
    if (mirror_) {
        // Made absolute from the folder the filter was made in: no system
        // call per candidate.
        const fs::path path =
            candidate.sourcePath.is_absolute() ? candidate.sourcePath : workingFolder_ / candidate.sourcePath;
        below = path.lexically_normal().parent_path().lexically_relative(source_);
        if (below == ".") below.clear();
    }
    return ShardOfKey(ShardKey(below, candidate.fileName), shard_.count);
}

CandidateFeed ShardFilter::Filter(CandidateFeed feed) const {
    return [this, feed = std::move(feed)](const FeedSink& sink) {
        FeedSink own = sink;
        own.visit = [this, &sink](const Candidate& candidate) {
            if (Takes(candidate)) sink.visit(candidate);
        };
        if (sink.passedOver) {
            own.passedOver = [this, &sink](const Candidate& candidate, convert::ConvertOutcome outcome,
                                           const std::string& reason) {
                if (Takes(candidate)) sink.passedOver(candidate, outcome, reason);
            };
        }
        if (sink.folderListed) {
            own.folderListed = [this, &sink](std::span<const Candidate> candidates) {
                std::vector<Candidate> taken;
                for (const Candidate& candidate : candidates) {
                    if (Takes(candidate)) taken.push_back(candidate);
                }
                sink.folderListed(taken);
            };
        }
        return feed(own);
    };
}

} // namespace corvane::batch
