#include "batch/list_feed.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/path.h"

namespace corvane::batch {

namespace fs = std::filesystem;
using platform::Utf8ToPath;

namespace {

fs::path WithoutTrailingSeparator(fs::path path) {
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

} // namespace

ListFeed::ListFeed(std::string list, fs::path source, fs::path target, bool mirror)
    : list_(std::move(list)), source_(std::move(source)), target_(std::move(target)), mirror_(mirror) {
    std::error_code error;
    sourceAbsolute_ = WithoutTrailingSeparator(fs::absolute(source_, error).lexically_normal());
    sourceResolved_ = fs::weakly_canonical(source_, error);
    if (error) sourceResolved_.clear();
}

convert::Status ListFeed::operator()(const FeedSink& sink) {
    refused_.clear();
    if (list_ != "-") {
        std::ifstream file(Utf8ToPath(list_));
        if (!file) return convert::Failure{errno, "cannot read the list", convert::FailureReason::ListUnreadable};
        return Read(file, sink);
    }
    if (!kept_) {
        // The first read of standard input keeps what it reads.
        kept_.emplace();
        const convert::Status read = Read(std::cin, sink, &*kept_);
        if (!read || std::ferror(stdin)) return convert::Failure{EIO, "cannot read the list", convert::FailureReason::ListUnreadable};
        return read;
    }
    std::istringstream kept(*kept_);
    return Read(kept, sink);
}

fs::path ListFeed::BelowSource(const fs::path& path) const {
    const fs::path folder = WithoutTrailingSeparator(path);
    fs::path relative = folder.lexically_relative(sourceAbsolute_);
    if (!relative.empty() && *relative.begin() != "..") return relative;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(folder.parent_path(), error) / folder.filename();
    if (error || sourceResolved_.empty()) return {};
    relative = resolved.lexically_relative(sourceResolved_);
    if (!relative.empty() && *relative.begin() != "..") return relative;
    return {};
}

convert::Status ListFeed::Read(std::istream& in, const FeedSink& sink, std::string* keep) {
    std::string line;
    for (bool first = true; std::getline(in, line); first = false) {
        if (keep) keep->append(line).push_back('\n');
        if (first && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        fs::path relative;
        try {
            relative = Utf8ToPath(line).lexically_normal();
        } catch (const std::exception&) {
            refused_.push_back({line, "listed path is not UTF-8"});
            continue;
        }
        const bool namesFolder = !relative.has_filename();
        if (relative.is_absolute()) relative = BelowSource(relative);
        // Any other root leaves SOURCE: on Windows "C:x", "\\x".
        if (relative.has_root_path() || relative.empty() || *relative.begin() == "..") {
            refused_.push_back({line, "listed path is not inside SOURCE"});
            continue;
        }
        if (shard_ && !shard_->Takes(Candidate{source_ / relative, relative.filename(), {}, true})) continue;
        std::error_code statError;
        if (namesFolder || relative == "." || fs::is_directory(source_ / relative, statError)) {
            refused_.push_back({line, "listed path is a folder"});
            continue;
        }
        fs::path sourcePath = source_ / relative;
        fs::path folder = target_;
        if (mirror_) folder /= relative.parent_path();
        bool regular = true;
        if (!sink.counting) {
            std::error_code error;
            regular = fs::is_regular_file(sourcePath, error) || !fs::exists(sourcePath, error);
        }
        sink.visit(Candidate{std::move(sourcePath), relative.filename(), std::move(folder), regular});
    }
    if (in.bad()) return convert::Failure{EIO, "cannot read the list", convert::FailureReason::ListUnreadable};
    return {};
}

} // namespace corvane::batch
