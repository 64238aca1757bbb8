// --shard auto/N: which shard of a run this task is, taken from the
// scheduler's variables.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "batch/shard.h"
#include "cli/shard_choice.h"

namespace corvane::cli {

// The variables --shard auto/N reads, first one set first:
// SLURM_ARRAY_TASK_ID (K itself), JOB_COMPLETION_INDEX (K - 1, as
// Kubernetes counts from 0) and PARALLEL_SEQ (K itself).
struct ResolvedShard {
    batch::Shard shard;
    std::string from; // "SLURM_ARRAY_TASK_ID=3"; empty when K was given
};
using Environment = std::function<std::optional<std::string>(const char* name)>;
std::variant<ResolvedShard, std::string> ResolveShard(const ShardChoice& choice, const Environment& environment);

// The process's own environment.
std::optional<std::string> ProcessEnvironment(const char* name);

// ResolveShard with the process's environment; tells on standard error
// which shard --shard auto/N found and in which variable (`command`:
// "corvane2wav", "corvane2wav scan"...). The shard, or what is wrong.
std::variant<batch::Shard, std::string> ShardToRun(const ShardChoice& choice, const char* command);

} // namespace corvane::cli
