// The manifest of a conversion run (--manifest FILE): JSON lines that say
// what the run did, for a later `verify`. The first line holds the run's
// options, host and start time; then one line per recording converted or
// found up to date, written as its outputs are placed (the recording's and
// each output's path, size and SHA-256, the codec, channels and seconds, the
// options that shape the output, the version and the time); the last line
// the totals. The file is synced once the last line is written.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "batch/run_types.h"
#include "cli/options.h"
#include "cli/report_text.h"
#include "platform/file.h"

namespace corvane::cli {

// The keys of the manifest's lines, shared by its writer and `verify`.
inline constexpr const char* kManifestMark = "corvane2wav-manifest";
inline constexpr int kManifestVersion = 1;

// "wav", "flac", "opus" or "mp3".
const char* FormatName(convert::OutputFormat format);
// "2027-01-04T16:58:03.123Z".
std::string UtcText(std::chrono::system_clock::time_point time);
// A file's modification time as seconds and nanoseconds since 1970 (UTC).
struct UnixTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
};
UnixTime UnixTimeOf(platform::FileTime time);

class ManifestWriter {
public:
    // Creates (or replaces) `path` and writes the first line. A failure
    // with the system's reason when it cannot be created or written.
    static platform::Result<ManifestWriter> Open(const std::filesystem::path& path, const ConvertOptions& options);

    ManifestWriter(ManifestWriter&&) = default;
    ManifestWriter& operator=(ManifestWriter&&) = default;

    // One candidate's final result: a line when it was converted or found
    // up to date; the totals count every result.
    void Add(const batch::Candidate& candidate, const batch::JobResult& result);
    // The last line (with `otherFailures` failures that were no candidate's,
    // such as folders that could not be listed), then the sync and close.
    // The first failure of any write since Open, if any.
    platform::Status Finish(std::size_t otherFailures, bool stopped);

private:
    ManifestWriter(platform::OutputFile file, std::filesystem::path path)
        : file_(std::move(file)), path_(std::move(path)) {}
    void WriteLine(const JsonObject& line);

    platform::OutputFile file_;
    std::filesystem::path path_;
    JsonObject shape_;
    std::filesystem::path folder_; // the run's current folder, for relative paths
    std::chrono::steady_clock::time_point started_{};
    std::size_t converted_ = 0, upToDate_ = 0, failed_ = 0, passedOver_ = 0;
    std::uint64_t sourceBytes_ = 0, outputBytes_ = 0;
    std::optional<platform::Failure> failure_;
};

} // namespace corvane::cli
