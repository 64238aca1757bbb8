#include "batch/run_feed.h"

#include <fstream>
#include <functional>
#include <system_error>

#include "batch/engine.h"
#include "batch/target_folder.h"
#include "platform/folder.h"
#include "platform/path.h"

namespace corvane::batch {

namespace fs = std::filesystem;
using convert::Failure;
using convert::FailureReason;

SourceKind KindOfSource(const fs::path& source) {
    std::error_code error;
    if (!fs::exists(source, error)) return SourceKind::Missing;
    return fs::is_directory(source, error) ? SourceKind::Folder : SourceKind::Recording;
}

convert::Result<SourceRun> ConvertSource(const RunSource& from, const convert::ConversionSettings& settings,
                                         unsigned jobs, const std::atomic<bool>& stopRequested,
                                         const StreamCallbacks& callbacks) {
    const fs::path& source = from.source;
    const fs::path& target = from.target;
    const auto sourceUnreadable = [](int code, std::string words) {
        return Failure{code, std::move(words), FailureReason::SourceUnreadable};
    };
    const Failure listUnreadable{0, "cannot read the list", FailureReason::ListUnreadable};
    // A single recording's shard is chosen by its name alone.
    std::error_code folderError;
    const bool sourceIsFolder = fs::is_directory(source, folderError);
    std::optional<ShardFilter> shard;
    if (from.shard) {
        shard.emplace(*from.shard, sourceIsFolder ? source : source.parent_path(),
                      sourceIsFolder && settings.mirrorSubfolders);
    }
    // The shard outermost: another shard's candidates are not even passed over.
    const auto passOver = [&](CandidateFeed feed) {
        if (from.passOver) feed = from.passOver->Filter(std::move(feed));
        return shard ? shard->Filter(std::move(feed)) : feed;
    };
    std::error_code error;
    if (!fs::exists(fs::status(source, error))) return sourceUnreadable(error.value(), error ? error.message() : "");
    error.clear();

    SourceRun run;
    if (!fs::is_directory(source, error)) {
        // One recording: TARGET is a folder when it is one or ends in a
        // separator, the output file otherwise.
        const bool targetIsFolder = fs::is_directory(target, error) || !target.has_filename();
        const fs::path folder = targetIsFolder ? target : (target.has_parent_path() ? target.parent_path() : ".");
        const fs::path name = targetIsFolder ? source.filename() : target.filename();
        const Candidate one{source, name, folder, fs::is_regular_file(source, error)};
        run.totals = ConvertStream(passOver([&](const FeedSink& sink) {
                                       sink.visit(one);
                                       return convert::Status{};
                                   }),
                                   OutputScope::Run, settings, jobs, stopRequested, callbacks);
        return run;
    }

    // TARGET is made once SOURCE (or the list) is known to be readable, and
    // taken away again when nothing was written there.
    std::optional<MadeTargetFolder> made;
    const auto makeTarget = [&]() -> std::optional<Failure> {
        if (settings.dryRun) return std::nullopt;
        made.emplace(target, error);
        if (!error) return std::nullopt;
        return Failure{error.value(), error.message(), FailureReason::OutputFolder};
    };
    const auto runOn = [&]() -> convert::Result<SourceRun> {
        if (from.list) {
            if (*from.list != "-" && !std::ifstream(platform::Utf8ToPath(*from.list))) return listUnreadable;
            if (auto failure = makeTarget()) return *failure;
            // Any two listed paths may share an output, mirrored or not.
            ListFeed list(*from.list, source, target, settings.mirrorSubfolders);
            if (shard) list.TakeOnly(&*shard);
            run.totals =
                ConvertStream(passOver(std::ref(list)), OutputScope::Run, settings, jobs, stopRequested, callbacks);
            if (!run.totals.feed && !stopRequested.load()) return listUnreadable;
            run.refused = list.Refused();
            return run;
        }
        if (auto search = platform::FolderSearch::Open(source); !search) {
            return sourceUnreadable(search.Error().code, platform::ErrorText(search.Error().code));
        }
        if (auto failure = makeTarget()) return *failure;
        // A folder that cannot be listed may hide recordings: it counts as a failure.
        run.totals = ConvertFolder(
            source, target, settings, jobs, stopRequested, callbacks,
            [&](const fs::path& folder, const std::string& reason) {
                run.refused.push_back({platform::PathToUtf8(folder), reason});
            },
            from.passOver, shard ? &*shard : nullptr);
        if (!run.totals.feed) {
            return sourceUnreadable(run.totals.feed.Error().code, platform::ErrorText(run.totals.feed.Error().code));
        }
        return run;
    };
    auto result = runOn();
    if (made) made->RemoveIfEmpty();
    return result;
}

} // namespace corvane::batch
