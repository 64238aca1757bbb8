#include "batch/walk.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/folder.h"

namespace corvane::batch {

using convert::ConvertOutcome;
using convert::ConvertReport;

std::string ConvertingStatus(const std::filesystem::path& fileName) {
    return "正在转：" + fileName.string();
}

bool IsCandidate(const std::filesystem::path& fileName) {
    const std::string& name = fileName.native();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string tail = name.substr(dot + 1);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail.find("wav") != std::string::npos;
}

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;

// One folder being listed, with where its outputs go.
struct Level {
    platform::FolderSearch search;
    std::filesystem::path source;
    std::filesystem::path target;
    std::optional<Identity> identity;
};

} // namespace

bool VisitCandidates(const std::filesystem::path& source, const std::filesystem::path& target,
                     bool mirrorSubfolders, const std::atomic<bool>& stopRequested,
                     const std::function<void(const Candidate&)>& visit,
                     const std::function<void(const std::filesystem::path&, const std::string&)>& unlisted) {
    auto top = platform::FolderSearch::Open(source);
    if (!top) return false;

    // Depth first with an explicit stack: a deep tree costs heap, not stack.
    std::vector<Level> stack;
    stack.push_back(Level{std::move(*top), source, target, platform::IdentityOf(source)});
    while (!stack.empty()) {
        if (stopRequested.load(std::memory_order_relaxed)) break;
        Level& level = stack.back();
        const std::optional<platform::FolderEntry> entry = level.search.Next();
        if (!entry) {
            stack.pop_back();
            continue;
        }
        const std::filesystem::path path = level.source / entry->name;
        if (entry->kind == platform::EntryKind::Folder) {
            if (entry->name.starts_with('.')) continue;
            const auto identity = platform::IdentityOf(path);
            const bool loop = identity && std::any_of(stack.begin(), stack.end(), [&](const Level& l) {
                                  return l.identity == identity;
                              });
            if (loop) continue;
            int error = 0;
            auto search = platform::FolderSearch::Open(path, &error);
            if (!search) {
                if (unlisted) unlisted(path, "cannot list the folder: " + platform::ErrorText(error));
                continue;
            }
            std::filesystem::path subTarget = mirrorSubfolders ? level.target / entry->name : level.target;
            stack.push_back(Level{std::move(*search), path, std::move(subTarget), identity});
            continue;
        }
        if (!IsCandidate(entry->name)) continue;
        visit(Candidate{path, entry->name, level.target, entry->kind == platform::EntryKind::RegularFile});
    }
    return true;
}

bool WalkFolder(const std::filesystem::path& source, const std::filesystem::path& target,
                const convert::ConversionSettings& settings, const std::atomic<bool>& stopRequested,
                const WalkCallbacks& callbacks) {
    return VisitCandidates(source, target, settings.mirrorSubfolders != 0, stopRequested,
                           [&](const Candidate& candidate) {
                               if (callbacks.status) callbacks.status(ConvertingStatus(candidate.fileName));
                               ConvertReport report;
                               if (candidate.regularFile) {
                                   convert::ConvertRecording(candidate.sourcePath, candidate.fileName,
                                                             candidate.outputFolder, settings, &report);
                               } else {
                                   report.outcome = ConvertOutcome::NotARecording;
                                   report.reason = "not a regular file";
                               }
                               if (callbacks.converted) callbacks.converted(candidate, report);
                           });
}

} // namespace corvane::batch
