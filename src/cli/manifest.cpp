#include "cli/manifest.h"

#include <ctime>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cli/host_name.h"
#include "platform/path.h"

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

const char* EncodingName(convert::OutputEncoding encoding) {
    switch (encoding) {
    case convert::OutputEncoding::ALaw: return "alaw";
    case convert::OutputEncoding::MuLaw: return "ulaw";
    case convert::OutputEncoding::Pcm16: break;
    }
    return "pcm";
}

// The options that decide an output's bytes.
JsonObject OutputShape(const convert::ConversionSettings& settings) {
    JsonObject shape;
    shape["format"] = FormatName(settings.format);
    shape["encoding"] = EncodingName(settings.encoding);
    shape["mono"] = settings.monoOutput;
    shape["split_channels"] = settings.splitChannels;
    shape["all_encodings"] = settings.allEncodings;
    shape["keep_time"] = settings.keepTime;
    // Given only where they differ from the default, as later options do.
    if (!settings.channelNames[0].empty()) {
        AddTextList(shape, "channel_names", {settings.channelNames[0], settings.channelNames[1]});
    }
    if (!settings.carryMetadata) shape["metadata"] = false;
    return shape;
}

// `path` from the folder the run started in, as the manifest names it.
std::string AbsoluteText(const fs::path& path, const fs::path& from) {
    if (path.is_absolute() || from.empty()) return platform::PathToUtf8(path.lexically_normal());
    return platform::PathToUtf8((from / path).lexically_normal());
}

fs::path CurrentFolder() {
    std::error_code error;
    fs::path folder = fs::current_path(error);
    return error ? fs::path() : folder;
}

void AddTime(JsonObject& line, const std::string& name, const std::optional<platform::FileTime>& time) {
    if (!time) {
        line[name] = nullptr;
        return;
    }
    const UnixTime unix = UnixTimeOf(*time);
    const auto point = std::chrono::system_clock::time_point(std::chrono::seconds(unix.seconds)) +
                       std::chrono::duration_cast<std::chrono::system_clock::duration>(
                           std::chrono::nanoseconds(unix.nanoseconds));
    line[name] = UtcText(point);
    line[name + "_ns"] = std::to_string(unix.seconds) + "." + [&] {
        std::string digits = std::to_string(unix.nanoseconds);
        return std::string(9 - digits.size(), '0') + digits;
    }();
}

} // namespace

const char* FormatName(convert::OutputFormat format) {
    switch (format) {
    case convert::OutputFormat::Flac: return "flac";
    case convert::OutputFormat::Opus: return "opus";
    case convert::OutputFormat::Mp3: return "mp3";
    case convert::OutputFormat::Wav: break;
    }
    return "wav";
}

std::string UtcText(std::chrono::system_clock::time_point time) {
    const auto since = time.time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &whole);
#else
    gmtime_r(&whole, &parts);
#endif
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis));
    return text;
}

UnixTime UnixTimeOf(platform::FileTime time) {
#ifdef _WIN32
    // Windows counts from 1601.
    constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
    return UnixTime{time.seconds - kSecondsFrom1601To1970, time.nanoseconds};
#else
    return UnixTime{time.seconds, time.nanoseconds};
#endif
}

platform::Result<ManifestWriter> ManifestWriter::Open(const fs::path& path, const ConvertOptions& options) {
    auto file = platform::OutputFile::Create(path);
    if (!file) return file.Error();
    ManifestWriter writer(std::move(*file), path);
    writer.shape_ = OutputShape(options.settings);
    writer.folder_ = CurrentFolder();
    writer.started_ = std::chrono::steady_clock::now();
    JsonObject line;
    line["manifest"] = kManifestMark;
    line["manifest_version"] = kManifestVersion;
    line["program"] = "corvane2wav";
    line["version"] = CORVANE_VERSION;
    line["started"] = UtcText(std::chrono::system_clock::now());
    AddText(line, "host", HostName());
    AddText(line, "source", AbsoluteText(platform::Utf8ToPath(options.source), writer.folder_));
    AddText(line, "target", AbsoluteText(platform::Utf8ToPath(options.target), writer.folder_));
    JsonObject run = writer.shape_;
    run["mirror"] = options.settings.mirrorSubfolders;
    run["update"] = options.settings.update;
    run["jobs"] = options.jobs;
    if (options.filesFrom) {
        AddText(run, "files_from",
                *options.filesFrom == "-" ? std::string("-") : AbsoluteText(platform::Utf8ToPath(*options.filesFrom), writer.folder_));
    }
    line["options"] = run;
    writer.WriteLine(line);
    if (writer.failure_) return *writer.failure_;
    return writer;
}

void ManifestWriter::WriteLine(const JsonObject& line) {
    if (failure_) return;
    const std::string text = JsonText(line) + "\n";
    try {
        file_.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const platform::FileError& e) {
        failure_ = platform::SystemFailure(e.Code());
    }
}

void ManifestWriter::Add(const batch::Candidate& candidate, const batch::JobResult& result) {
    const convert::ConvertReport& report = result.report;
    switch (report.outcome) {
    case convert::ConvertOutcome::Converted: ++converted_; break;
    case convert::ConvertOutcome::UpToDate: ++upToDate_; break;
    case convert::ConvertOutcome::NotARecording:
    case convert::ConvertOutcome::Excluded:
    case convert::ConvertOutcome::NotSettled: ++passedOver_; return;
    case convert::ConvertOutcome::Failed: ++failed_; return;
    }
    const bool converted = report.outcome == convert::ConvertOutcome::Converted;
    JsonObject line;
    AddText(line, "source", AbsoluteText(candidate.sourcePath, folder_));
    line["status"] = converted ? "converted" : "up-to-date";
    // An up-to-date recording is not read: its size and time as they stand.
    if (report.sourceDigest) {
        line["source_bytes"] = report.sourceDigest->bytes;
        sourceBytes_ += report.sourceDigest->bytes;
    } else {
        std::error_code error;
        const auto size = fs::file_size(candidate.sourcePath, error);
        line["source_bytes"] = error ? nullptr : nlohmann::ordered_json(size);
    }
    AddTime(line, "source_mtime", platform::ModificationTimeOf(candidate.sourcePath));
    line["source_sha256"] = report.sourceDigest ? nlohmann::ordered_json(platform::HexText(report.sourceDigest->sha256))
                                                : nlohmann::ordered_json(nullptr);
    nlohmann::ordered_json outputs = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < report.outputs.size(); ++i) {
        JsonObject output;
        AddText(output, "path", AbsoluteText(report.outputs[i], folder_));
        if (i < report.outputDigests.size()) {
            output["bytes"] = report.outputDigests[i].bytes;
            output["sha256"] = platform::HexText(report.outputDigests[i].sha256);
            outputBytes_ += report.outputDigests[i].bytes;
        } else {
            std::error_code error;
            const auto size = fs::file_size(report.outputs[i], error);
            output["bytes"] = error ? nullptr : nlohmann::ordered_json(size);
            output["sha256"] = nullptr;
            AddTime(output, "mtime", platform::ModificationTimeOf(report.outputs[i]));
        }
        outputs.push_back(std::move(output));
    }
    line["outputs"] = std::move(outputs);
    if (converted) {
        line["codec"] = report.codec;
        line["channels"] = report.channels;
        line["rate"] = report.rate;
        line["seconds"] = report.rate != 0 ? static_cast<double>(report.frames) / report.rate : 0.0;
    }
    line["options"] = shape_;
    line["version"] = CORVANE_VERSION;
    line["placed"] = UtcText(std::chrono::system_clock::now());
    WriteLine(line);
}

platform::Status ManifestWriter::Finish(std::size_t otherFailures, bool stopped) {
    JsonObject totals;
    totals["converted"] = converted_;
    totals["up_to_date"] = upToDate_;
    totals["failed"] = failed_ + otherFailures;
    totals["passed_over"] = passedOver_;
    totals["stopped"] = stopped;
    totals["recordings"] = converted_ + upToDate_;
    totals["bytes_read"] = sourceBytes_;     // of the recordings converted
    totals["bytes_written"] = outputBytes_; // their outputs
    totals["finished"] = UtcText(std::chrono::system_clock::now());
    JsonObject line;
    line["totals"] = totals;
    WriteLine(line);
    if (!failure_) {
        try {
            file_.Sync();
            file_.Close();
        } catch (const platform::FileError& e) {
            failure_ = platform::SystemFailure(e.Code());
        }
    }
    if (failure_) return *failure_;
    return {};
}

} // namespace corvane::cli
