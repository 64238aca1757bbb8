// --shard's value as written: K/N, or auto/N with K from the environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvane::cli {

struct ShardChoice {
    bool fromEnvironment = false;
    unsigned index = 0; // 1..count; 0 with fromEnvironment
    unsigned count = 1;
};

// The most shards a run may be cut into.
inline constexpr unsigned kMostShards = 1000000;

// A shard's number as written: decimal digits and nothing else.
std::optional<unsigned> ShardNumber(std::string_view text);

// "3/8" or "auto/8" (1 <= K <= N <= kMostShards); what is wrong otherwise.
std::variant<ShardChoice, std::string> ParseShard(std::string_view text);

} // namespace corvane::cli
