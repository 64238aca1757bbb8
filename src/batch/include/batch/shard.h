// Shares of a run for many machines (--shard K/N): every candidate belongs
// to one of N shards, chosen by a key that candidates which may write one
// output file always share, so that N runs, one per shard, write together
// exactly what one run over everything writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "batch/run_types.h"

namespace corvane::batch {

// Shard `index` of `count` (1 <= index <= count).
struct Shard {
    unsigned index = 1;
    unsigned count = 1;
};

// The key by which a candidate is put into a shard, as UTF-8 with '/'
// between folders: its file name's stem with every trailing "-1" and "-2"
// taken off (the split channels' names of "call.wav", "call-1.wav" and
// "call-2.wav", and the outputs "call.wav", "call.WAV" and, as FLAC,
// "call.wave" all come from "call"), after the folder below SOURCE when
// the run mirrors folders (in a flat run every output shares one folder),
// folded to upper case as Windows folds names. Candidates whose outputs may
// be one file, on any file system and in any output format, share a key;
// a few more do (call.wav and call.mp3.wav), which costs only balance.
std::string ShardKey(const std::filesystem::path& folderBelowSource, const std::filesystem::path& fileName);

// The shard (1 to count) of a key: FNV-1a 64 over its bytes with a final
// mix, modulo count. The same on every machine and system.
unsigned ShardOfKey(const std::string& key, unsigned count);

// The candidates of one shard among those of a run over `source`.
class ShardFilter {
public:
    ShardFilter(Shard shard, std::filesystem::path source, bool mirrorSubfolders);

    // The shard a candidate belongs to.
    unsigned ShardOf(const Candidate& candidate) const;
    bool Takes(const Candidate& candidate) const { return ShardOf(candidate) == shard_.index; }

    // `feed` with only this shard's candidates, to `visit`, to passedOver
    // (those of another shard are not this run's, not even passed over) and
    // in each folderListed. This object must outlive the feed.
    CandidateFeed Filter(CandidateFeed feed) const;

private:
    Shard shard_;
    std::filesystem::path source_; // absolute, normalised, without a trailing separator
    bool mirror_;
    std::filesystem::path workingFolder_;
};

} // namespace corvane::batch
