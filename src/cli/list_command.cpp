#include "cli/list_command.h"

#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "batch/shard.h"
#include "batch/walk.h"
#include "cli/console.h"
#include "cli/pass_over_options.h"
#include "cli/shard_option.h"
#include "cli/report_text.h"
#include "platform/file.h"
#include "platform/path.h"

namespace corvane::cli {

namespace {

namespace fs = std::filesystem;
using platform::PathToUtf8;

enum : int { kListed, kIncomplete, kUsageError };

int ListError(const std::string& message) {
    const std::string text = "corvane2wav list: " + DisplayText(message) + "\nTry 'corvane2wav list --help'.\n";
    std::fputs(text.c_str(), stderr);
    return kUsageError;
}

fs::path WithoutTrailingSeparator(fs::path path) {
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

} // namespace

int RunList(const ListOptions& options, const std::atomic<bool>& stopRequested) {
    const fs::path source = WithoutTrailingSeparator(platform::Utf8ToPath(options.source));
    std::error_code error;
    if (!fs::is_directory(source, error)) return ListError("SOURCE '" + PathToUtf8(source) + "' is no folder that can be read");
    std::optional<batch::ShardFilter> shard;
    if (options.shard) {
        auto chosen = ShardToRun(*options.shard, "corvane2wav list");
        if (auto* message = std::get_if<std::string>(&chosen)) return ListError(*message);
        shard.emplace(std::get<batch::Shard>(chosen), source, options.mirror);
    }
    ConvertOptions rules;
    rules.excludes = options.excludes;
    rules.excludeFrom = options.excludeFrom;
    const auto passOver = PassOverOf(rules, source, fs::file_time_type::clock::now());
    if (const auto* problem = std::get_if<std::string>(&passOver)) return ListError(*problem);
    const batch::PassOver& excluded = std::get<batch::PassOver>(passOver);
    const fs::path target = options.target ? platform::Utf8ToPath(*options.target) : fs::path();
    const char end = options.nulSeparated ? '\0' : '\n';
    bool unlisted = false;
    const auto listed = batch::VisitCandidates(
        source, target, false, stopRequested,
        [&](const batch::Candidate& candidate) {
            if (excluded.CauseFor(candidate) || (shard && !shard->Takes(candidate))) return;
            std::string line = PathToUtf8(candidate.sourcePath.lexically_relative(source));
            line.push_back(end);
            std::fwrite(line.data(), 1, line.size(), stdout);
        },
        [&](const fs::path& folder, const std::string& reason) {
            if (excluded.ExcludesFolder(folder)) return; // nothing in it was wanted
            unlisted = true;
            std::fprintf(stderr, "corvane2wav list: %s: %s\n", DisplayText(PathToUtf8(folder)).c_str(),
                         DisplayText(reason).c_str());
        });
    if (!listed) return ListError("cannot read SOURCE '" + PathToUtf8(source) + "'");
    if (const int outputError = FlushStandardOutput(); outputError != 0) {
        std::fprintf(stderr, "corvane2wav list: cannot write to standard output: %s\n",
                     platform::ErrorText(outputError).c_str());
        return kIncomplete;
    }
    if (stopRequested.load()) {
        std::fputs("corvane2wav list: stopped: the list is not complete\n", stderr);
        return kIncomplete;
    }
    return unlisted ? kIncomplete : kListed;
}

} // namespace corvane::cli
