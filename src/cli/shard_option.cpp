#include "cli/shard_option.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace corvane::cli {

std::variant<ResolvedShard, std::string> ResolveShard(const ShardChoice& choice, const Environment& environment) {
    if (!choice.fromEnvironment) return ResolvedShard{{choice.index, choice.count}, {}};
    struct Variable {
        const char* name;
        unsigned offset; // added to the variable's value
    };
    static constexpr std::array kVariables{Variable{"SLURM_ARRAY_TASK_ID", 0}, Variable{"JOB_COMPLETION_INDEX", 1},
                                           Variable{"PARALLEL_SEQ", 0}};
    const std::string n = std::to_string(choice.count);
    for (const Variable& variable : kVariables) {
        const auto value = environment(variable.name);
        if (!value) continue;
        const std::string from = std::string(variable.name) + "=" + *value;
        const auto number = ShardNumber(*value);
        if (!number || *number > kMostShards) return "--shard auto/" + n + ": " + from + " is not a number";
        const unsigned index = *number + variable.offset;
        if (index == 0 || index > choice.count) {
            const std::string range = variable.offset != 0 ? "0 to " + std::to_string(choice.count - 1)
                                                           : "1 to " + n;
            return "--shard auto/" + n + ": " + from + " is outside " + range;
        }
        return ResolvedShard{{index, choice.count}, from};
    }
    return "--shard auto/" + n + ": none of SLURM_ARRAY_TASK_ID, JOB_COMPLETION_INDEX and PARALLEL_SEQ is set";
}

std::optional<std::string> ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::variant<batch::Shard, std::string> ShardToRun(const ShardChoice& choice, const char* command) {
    auto resolved = ResolveShard(choice, ProcessEnvironment);
    if (auto* error = std::get_if<std::string>(&resolved)) return *error;
    const ResolvedShard& shard = std::get<ResolvedShard>(resolved);
    if (!shard.from.empty()) {
        std::fprintf(stderr, "%s: shard %u/%u (from %s)\n", command, shard.shard.index, shard.shard.count,
                     shard.from.c_str());
    }
    return shard.shard;
}

} // namespace corvane::cli
