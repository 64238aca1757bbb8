#include "cli/scan_command.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/scan.h"
#include "batch/list_feed.h"
#include "batch/shard.h"
#include "cli/shard_option.h"
#include "cli/report_text.h"
#include "cli/usage_checks.h"
#include "cli/levels_json.h"
#include "cli/scan_levels.h"
#include "platform/file.h"
#include "platform/path.h"

namespace corvane::cli {

namespace {

namespace fs = std::filesystem;
using batch::Candidate;
using batch::OutputKind;
using batch::ScanSummary;
using convert::Inspection;
using convert::RecordingState;
using platform::PathToUtf8;

// The exit statuses.
enum : int { kScanned, kIncomplete, kUsageError };

// Bad usage found once the options were read: said as ParseCommandLine's are.
int ScanError(const std::string& message) {
    // Only the message is escaped, since it may hold a file name with control characters; the line
    // breaks around it are added afterwards.
    const std::string text = "corvane2wav scan: " + DisplayText(message) + "\nTry 'corvane2wav scan --help'.\n";
    std::fputs(text.c_str(), stderr);
    return kUsageError;
}

// `format` must hold exactly one conversion, for a double. Results are cut at 63 characters.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// 5025.5 -> "1:23:45.5"
std::string Duration(double seconds) {
    // Rounds once, to tenths, and takes each part from that count, so a carry runs all the way up:
    // 59.96 s becomes 600 tenths and prints "0:01:00.0", not "0:00:60.0". Meant for values of 0
    // and above.
    const auto tenths = static_cast<long long>(seconds * 10 + 0.5);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", tenths / 36000, tenths / 600 % 60, tenths / 10 % 60,
                  tenths % 10);
    return text;
}

// 1234567 -> "1.2 MB"
std::string Size(std::uint64_t bytes) {
    const auto value = static_cast<double>(bytes);
    // Units are decimal and picked from the exact count, before rounding: 999999 is still below
    // the MB limit and prints "1000.0 kB".
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    if (bytes < 1000000) return Format("%.1f kB", value / 1e3);
    if (bytes < 1000000000) return Format("%.1f MB", value / 1e6);
    if (bytes < 1000000000000) return Format("%.1f GB", value / 1e9);
    return Format("%.2f TB", value / 1e12);
}

// "2026-12-01 09:30:00 UTC"
std::string UtcTime(const platform::FileTime& time) {
    using namespace std::chrono;
    const sys_seconds when{seconds{batch::UnixSeconds(time)}};
    // floor goes to the earlier day before 1970 as well, which keeps the clock part from going
    // negative: -1 second is 1969-12-31 23:59:59.
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss clock{when - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld UTC", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
    return text;
}

// Zero takes the plural, "0 files". The words may carry punctuation, as "channel: " does in the
// summary.
std::string Plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Wording for a person; the JSON lines use convert::StateName. The switch has no default, so a
// compiler can warn about a new state without a case.
const char* StateText(RecordingState state) {
    switch (state) {
    case RecordingState::Whole: return "whole";
    case RecordingState::Incomplete: return "incomplete";
    case RecordingState::NeverCompleted: return "never completed";
    case RecordingState::Damaged: return "damaged";
    case RecordingState::NotARecording: break;
    }
    return "not a recording";
}

// Sets which states both summaries list, and in what order. A state left out here would have its
// count shown in neither.
constexpr RecordingState kStates[] = {RecordingState::Whole, RecordingState::Incomplete,
                                      RecordingState::NeverCompleted, RecordingState::Damaged,
                                      RecordingState::NotARecording};

// One file as a line for a person.
std::string FileLine(const Candidate& candidate, const Inspection& inspection) {
    std::string line = DisplayText(PathToUtf8(candidate.sourcePath)) + ": ";
    if (!inspection.IsRecording()) return line + StateText(inspection.state) + ": " + DisplayText(inspection.problem);
    line += std::string(inspection.CodecName()) + ", " + Plural(inspection.channels, "channel", "channels") + ", ";
    // Speech is always 8 kHz; another encoding keeps the rate it has.
    if (!inspection.encoding.empty()) line += std::to_string(inspection.rate) + " Hz, ";
    line += Duration(inspection.Seconds()) + ", " + std::to_string(inspection.dataBytes) + " bytes of audio, " +
            StateText(inspection.state);
    if (inspection.state == RecordingState::Incomplete) {
        line += " (" + std::to_string(inspection.missingBytes) + " bytes missing)";
    }
    if (!inspection.problem.empty()) line += "; " + DisplayText(inspection.problem);
    return line;
}

JsonObject FileObject(const Candidate& candidate, const Inspection& inspection) {
    JsonObject object;
    AddText(object, "source", PathToUtf8(candidate.sourcePath));
    if (inspection.IsRecording()) {
        object["codec"] = std::string(inspection.CodecName());
    } else {
        object["codec"] = nullptr;
    }
    object["channels"] = inspection.IsRecording() ? inspection.channels : 0;
    object["seconds"] = inspection.Seconds();
    // With every encoding, recordings come at any rate.
    if (inspection.kinds == convert::RecordingKinds::AllEncodings && inspection.IsRecording()) {
        object["rate"] = inspection.rate;
    }
    object["state"] = std::string(convert::StateName(inspection.state));
    object["data_bytes"] = inspection.dataBytes;
    if (inspection.state == RecordingState::Incomplete) object["missing_bytes"] = inspection.missingBytes;
    if (!inspection.problem.empty()) AddText(object, "reason", inspection.problem);
    return object;
}

// How the summary names each output, in the order of batch::kOutputKinds.
constexpr std::array<const char*, batch::kOutputKinds.size()> kKindTexts{
    "WAV, 16-bit PCM", "WAV, A-law or u-law (-e alaw)", "FLAC (-f flac)", "Opus (-f opus)", "MP3 (-f mp3)"};

// The enumerator's value is the index, so the values have to run from 0 in the order of the texts.
// The array takes its size from kOutputKinds: a kind added there without a text here would get a
// null pointer.
const char* KindText(OutputKind kind) { return kKindTexts[static_cast<std::size_t>(kind)]; }

// The time is given as Unix seconds here, where the text summary prints a UTC date.
JsonObject Notable(const ScanSummary::Notable& notable) {
    JsonObject object;
    AddText(object, "source", PathToUtf8(notable.source));
    object["bytes"] = notable.bytes;
    object["modified"] = batch::UnixSeconds(notable.modified);
    return object;
}

JsonObject SummaryObject(const ScanSummary& summary, bool allEncodings, bool stopped) {
    JsonObject counts;
    counts["files"] = summary.Files();
    JsonObject seconds = JsonObject::object();
    for (const auto& [codec, total] : summary.SecondsByCodec()) seconds[codec] = total;
    counts["seconds_by_codec"] = seconds;
    JsonObject states;
    for (const RecordingState state : kStates) states[std::string(convert::StateName(state))] = summary.Count(state);
    counts["states"] = states;
    JsonObject expected;
    for (const OutputKind kind : batch::kOutputKinds) expected[std::string(batch::OutputKindName(kind))] = summary.Expected(kind);
    counts["expected_bytes"] = expected;
    JsonObject estimated = JsonObject::array();
    for (const OutputKind kind : batch::kOutputKinds) {
        if (batch::IsEstimate(kind)) estimated.push_back(std::string(batch::OutputKindName(kind)));
    }
    counts["estimated"] = estimated;
    if (allEncodings) {
        // The recordings at a rate the format cannot hold, which count nothing there.
        JsonObject leftOut;
        for (const OutputKind kind : batch::kOutputKinds) {
            leftOut[std::string(batch::OutputKindName(kind))] = summary.LeftOut(kind);
        }
        counts["left_out"] = leftOut;
    }
    JsonObject groups = JsonObject::array();
    for (const auto& [key, group] : summary.Groups()) {
        JsonObject entry;
        entry["codec"] = key.first;
        entry["channels"] = key.second;
        entry["files"] = group.files;
        entry["seconds"] = group.Seconds();
        groups.push_back(entry);
    }
    counts["recordings"] = groups;
    if (summary.Largest()) counts["largest"] = Notable(*summary.Largest());
    if (summary.Oldest()) counts["oldest"] = Notable(*summary.Oldest());
    if (summary.Newest()) counts["newest"] = Notable(*summary.Newest());
    counts["stopped"] = stopped;
    JsonObject line;
    line["summary"] = counts;
    return line;
}

std::vector<std::string> SummaryLines(const ScanSummary& summary, double seconds) {
    std::vector<std::string> lines;
    std::string states;
    for (const RecordingState state : kStates) {
        states += std::string(states.empty() ? "" : ", ") + StateText(state) + " " + std::to_string(summary.Count(state));
    }
    lines.push_back("scanned " + Plural(summary.Files(), "file", "files") + " in " + Format("%.1f", seconds) +
                    " s: " + states);
    std::size_t files = 0;
    for (const auto& [key, group] : summary.Groups()) {
        lines.push_back("  " + key.first + ", " + Plural(key.second, "channel: ", "channels: ") +
                        Plural(group.files, "file", "files") + ", " + Format("%.2f", group.Seconds() / 3600) +
                        " h (" + Duration(group.Seconds()) + ")");
        files += group.files;
    }
    if (summary.Groups().size() > 1) {
        const double total = summary.Seconds();
        lines.push_back("  all recordings: " + Plural(files, "file", "files") + ", " + Format("%.2f", total / 3600) +
                        " h (" + Duration(total) + ")");
    }
    if (const auto& largest = summary.Largest()) {
        lines.push_back("  largest: " + DisplayText(PathToUtf8(largest->source)) + " (" + Size(largest->bytes) + ")");
    }
    if (const auto& oldest = summary.Oldest()) {
        lines.push_back("  oldest:  " + DisplayText(PathToUtf8(oldest->source)) + " (" + UtcTime(oldest->modified) + ")");
    }
    if (const auto& newest = summary.Newest()) {
        lines.push_back("  newest:  " + DisplayText(PathToUtf8(newest->source)) + " (" + UtcTime(newest->modified) + ")");
    }
    lines.push_back("expected size of the outputs (channels kept; --mono or --split-channels change it):");
    for (const OutputKind kind : batch::kOutputKinds) {
        std::string text = KindText(kind);
        text.resize(32, ' ');
        std::string size = Size(summary.Expected(kind));
        size.insert(0, size.size() < 10 ? 10 - size.size() : 0, ' ');
        std::string line = "  " + text + (batch::IsEstimate(kind) ? "~ " : "  ") + size;
        if (const std::size_t leftOut = summary.LeftOut(kind); leftOut != 0) {
            line += " (without " + Plural(leftOut, "recording", "recordings") + " at a rate it cannot hold)";
        }
        lines.push_back(line);
    }
    lines.push_back("  (~ estimated from bytes per second measured on speech)");
    return lines;
}

// What the scan writes to standard output, as it goes.
class ScanReport {
public:
    explicit ScanReport(const ScanOptions& options) : options_(options) {}

    void File(const Candidate& candidate, const Inspection& inspection) {
        summary_.Add(candidate, inspection);
        if (options_.levels) {
            // Reported once decoded, in the order found.
            held_.push_back({candidate, inspection});
            return;
        }
        Line(candidate, inspection, nullptr);
    }

    // With --levels: every recording found decoded, then each file reported.
    void MeasureHeld(const std::atomic<bool>& stopRequested) {
        std::vector<fs::path> recordings;
        std::vector<std::size_t> measuredOf(held_.size(), held_.size());
        for (std::size_t i = 0; i < held_.size(); ++i) {
            if (!held_[i].second.IsRecording()) continue;
            measuredOf[i] = recordings.size();
            recordings.push_back(held_[i].first.sourcePath);
        }
        const std::vector<MeasuredLevels> measured =
            MeasureLevels(recordings, options_.allEncodings, options_.jobs, stopRequested);
        for (std::size_t i = 0; i < held_.size(); ++i) {
            Line(held_[i].first, held_[i].second, measuredOf[i] < measured.size() ? &measured[measuredOf[i]] : nullptr);
        }
        held_.clear();
    }

    void Line(const Candidate& candidate, const Inspection& inspection, const MeasuredLevels* measured) {
        if (options_.json) {
            JsonObject object = FileObject(candidate, inspection);
            if (measured && measured->levels) AddLevelFields(object, *measured->levels);
            if (measured && !measured->problem.empty()) AddText(object, "levels_problem", measured->problem);
            Out(JsonText(object) + "\n");
        } else if (measured) {
            std::string line = FileLine(candidate, inspection);
            if (measured->levels) line += "; " + LevelsText(*measured->levels);
            if (!measured->problem.empty()) line += "; not decoded: " + DisplayText(measured->problem);
            Out(line + "\n");
        } else if (options_.verbose || (inspection.state != RecordingState::Whole &&
                                        inspection.state != RecordingState::NotARecording)) {
            Out(FileLine(candidate, inspection) + "\n");
        }
    }

    // A folder that cannot be listed, or a listed path refused.
    void Refused(const std::string& what, const std::string& reason) {
        // Refused paths are counted apart from `summary_`, so the file totals leave them out, but
        // a single one is enough to make RunScan return kIncomplete.
        ++refused_;
        if (options_.json) {
            JsonObject line;
            AddText(line, "source", what);
            line["state"] = "refused";
            AddText(line, "reason", reason);
            Out(JsonText(line) + "\n");
        } else {
            std::fprintf(stderr, "%s: %s\n", DisplayText(what).c_str(), DisplayText(reason).c_str());
        }
    }

    void Summary(double seconds, bool stopped) {
        if (options_.json) {
            Out(JsonText(SummaryObject(summary_, options_.allEncodings, stopped)) + "\n");
            return;
        }
        for (const std::string& line : SummaryLines(summary_, seconds)) Out(line + "\n");
        if (stopped) std::fputs("corvane2wav scan: stopped before every file was scanned\n", stderr);
    }

    std::size_t RefusedCount() const { return refused_; }

private:
    // The result of fwrite is not looked at here: a failed write sets the stream's error flag,
    // which FlushStandardOutput tests at the end of the run.
    void Out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

    const ScanOptions& options_;
    ScanSummary summary_;
    std::vector<std::pair<Candidate, Inspection>> held_;
    std::size_t refused_ = 0;
};

} // namespace

int RunScan(const ScanOptions& options, const std::atomic<bool>& stopRequested) {
    const fs::path source = platform::Utf8ToPath(options.source);
    std::error_code error;
    if (!fs::exists(fs::status(source, error))) return ScanError(CannotReadSource(source, error ? error.message() : ""));
    error.clear();
    const bool sourceIsFolder = fs::is_directory(source, error);
    if (!sourceIsFolder && options.filesFrom) return ScanError("--files-from needs a SOURCE folder");

    std::optional<batch::ShardFilter> shard;
    if (options.shard) {
        auto chosen = ShardToRun(*options.shard, "corvane2wav scan");
        if (auto* message = std::get_if<std::string>(&chosen)) return ScanError(*message);
        shard.emplace(std::get<batch::Shard>(chosen), sourceIsFolder ? source : source.parent_path(),
                      sourceIsFolder && options.mirror);
    }
    // Only the shard's candidates, when one is chosen.
    const auto own = [&shard](batch::CandidateFeed feed) { return shard ? shard->Filter(std::move(feed)) : feed; };

    ScanReport report(options);
    const auto kinds = options.allEncodings ? convert::RecordingKinds::AllEncodings : convert::RecordingKinds::Speech;
    const auto started = std::chrono::steady_clock::now();
    const batch::ScanVisit scanned = [&](const Candidate& c, const Inspection& i) { report.File(c, i); };
    convert::Status walked;
    if (!sourceIsFolder) {
        const Candidate one{source, source.filename(), {}, fs::is_regular_file(source, error)};
        walked = batch::Scan(own([&](const batch::FeedSink& sink) {
                                 sink.visit(one);
                                 return convert::Status{};
                             }),
                             kinds, stopRequested, scanned);
    } else if (options.filesFrom) {
        if (*options.filesFrom != "-" && !std::ifstream(platform::Utf8ToPath(*options.filesFrom))) {
            return ScanError("cannot read the list '" + *options.filesFrom + "'");
        }
        batch::ListFeed list(*options.filesFrom, source, {}, false);
        if (shard) list.TakeOnly(&*shard);
        walked = batch::Scan(own(std::ref(list)), kinds, stopRequested, scanned);
        if (!walked) return ScanError("cannot read the list '" + *options.filesFrom + "'");
        for (const batch::Refusal& refusal : list.Refused()) report.Refused(refusal.what, refusal.reason);
    } else {
        walked = batch::Scan(own(batch::FolderFeed(source, stopRequested,
                                                   [&](const fs::path& folder, const std::string& reason) {
                                                       report.Refused(PathToUtf8(folder), reason);
                                                   })),
                             kinds, stopRequested, scanned);
        if (!walked) return ScanError(CannotReadSource(source, platform::ErrorText(walked.Error().code)));
    }
    if (options.levels) report.MeasureHeld(stopRequested);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const bool stopped = stopRequested.load();
    report.Summary(seconds, stopped);
    if (const int outputError = FlushStandardOutput(); outputError != 0) {
        std::fprintf(stderr, "corvane2wav scan: cannot write the report to standard output: %s\n",
                     platform::ErrorText(outputError).c_str());
        return kIncomplete;
    }
    return stopped || report.RefusedCount() != 0 ? kIncomplete : kScanned;
}

} // namespace corvane::cli
