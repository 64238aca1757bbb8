// Where a run's candidates come from, as SOURCE, TARGET and a list give
// them: one recording, the paths a list names below a folder, or the walk
// of a folder. The command line's run and the dialog's alike.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/list_feed.h"
#include "batch/pass_over.h"
#include "batch/run_types.h"
#include "batch/shard.h"
#include "convert/result.h"
#include "convert/settings.h"

namespace corvane::batch {

// What SOURCE is.
enum class SourceKind { Missing, Recording, Folder };
SourceKind KindOfSource(const std::filesystem::path& source);

struct RunSource {
    std::filesystem::path source; // a recording, or a folder
    // For one recording: its output file's path, or a folder when it is one
    // or ends in a separator. For a folder: the folder the outputs go to,
    // made when it is missing.
    std::filesystem::path target;
    std::optional<std::string> list; // paths below a SOURCE folder ("-": standard input)
    // The candidates passed over before they are read (excluded, not
    // settled); none when not given. It must outlive the run.
    const PassOver* passOver = nullptr;
    std::optional<Shard> shard; // only this shard's candidates (ShardFilter)
};

// A run that had its candidates: its totals, and what could not be a
// candidate (folders that cannot be listed, listed paths refused), in the
// order found.
struct SourceRun {
    StreamTotals totals;
    std::vector<Refusal> refused;
};

// Converts what `from` names with ConvertStream's guarantees: one recording
// (whatever it is: a pipe or a device is passed over), the listed paths
// (any two of which may share an output, mirrored or not), or the walk of
// the folder (ConvertFolder). `from.list` is for a SOURCE folder only. The
// TARGET folder of a SOURCE folder is made before the run (never by a dry
// run) and taken away again when the run wrote nothing there. A failure
// when the run cannot have its candidates, before it starts or when its
// feed fails: SourceUnreadable (SOURCE is missing or cannot be listed; the
// system's words), ListUnreadable (not when a stop cut the reading short),
// or OutputFolder (the TARGET folder cannot be made; the system's words).
convert::Result<SourceRun> ConvertSource(const RunSource& from, const convert::ConversionSettings& settings,
                                         unsigned jobs, const std::atomic<bool>& stopRequested,
                                         const StreamCallbacks& callbacks = {});

} // namespace corvane::batch
