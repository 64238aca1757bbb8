#include "cli/shard_choice.h"

#include <charconv>
#include <optional>

namespace corvane::cli {

std::optional<unsigned> ShardNumber(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::variant<ShardChoice, std::string> ParseShard(std::string_view text) {
    const std::string usage = "--shard needs K/N (1 <= K <= N) or auto/N, not '" + std::string(text) + "'";
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return usage;
    const auto count = ShardNumber(text.substr(slash + 1));
    if (!count || *count == 0 || *count > kMostShards) return usage;
    ShardChoice choice;
    choice.count = *count;
    if (text.substr(0, slash) == "auto") {
        choice.fromEnvironment = true;
        return choice;
    }
    const auto index = ShardNumber(text.substr(0, slash));
    if (!index || *index == 0 || *index > *count) return usage;
    choice.index = *index;
    return choice;
}

} // namespace corvane::cli
