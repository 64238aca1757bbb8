#include "cli/watch_command.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/run_feed.h"
#include "batch/watch.h"
#include "cli/convert_command.h"
#include "cli/options.h"
#include "cli/pass_over_options.h"
#include "cli/report_text.h"
#include "cli/watch_stops.h"
#include "convert/output_naming.h"
#include "platform/path.h"

namespace corvane::cli {

namespace {

namespace fs = std::filesystem;
using platform::PathToUtf8;

constexpr int kNothingFailed = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

struct WatchOptions {
    ConvertOptions run;
    double settle = 30;
    double rescan = 600;
    double summary = 3600;
    double retryDelay = 60;
    unsigned retries = 5;
    bool help = false;
};

int UsageFailure(const std::string& message) {
    std::fprintf(stderr, "corvane2wav watch: %s\nTry 'corvane2wav watch --help'.\n", DisplayText(message).c_str());
    return kUsageError;
}

std::optional<double> Seconds(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !(value >= 0) || value > 1e7) return std::nullopt;
    return value;
}

// The watch's own options are taken out; the rest are a run's.
std::variant<WatchOptions, std::string> ParseWatch(std::span<const std::string_view> args) {
    WatchOptions options;
    std::vector<std::string_view> rest;
    struct Named {
        std::string_view name;
        double* seconds;
    };
    const Named timed[] = {{"--settle", &options.settle},
                           {"--rescan", &options.rescan},
                           {"--summary", &options.summary},
                           {"--retry-delay", &options.retryDelay}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        const auto equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const auto value = [&]() -> std::optional<std::string_view> {
            if (equals != std::string_view::npos) return arg.substr(equals + 1);
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        bool taken = false;
        for (const Named& row : timed) {
            if (name != row.name) continue;
            const auto text = value();
            if (!text) return "option " + std::string(name) + " needs SECONDS";
            const auto seconds = Seconds(*text);
            if (!seconds || (row.seconds != &options.settle && *seconds <= 0)) {
                return "option " + std::string(name) + ": not a number of seconds: '" + std::string(*text) + "'";
            }
            *row.seconds = *seconds;
            taken = true;
        }
        if (name == "--retries") {
            const auto text = value();
            unsigned retries = 0;
            if (!text || std::from_chars(text->data(), text->data() + text->size(), retries).ec != std::errc{} ||
                retries > 100) {
                return "option --retries needs N, 0 to 100";
            }
            options.retries = retries;
            taken = true;
        }
        if (!taken) rest.push_back(arg);
    }
    if (options.help) return options;
    const auto parsed = ParseCommandLine(rest);
    if (const auto* error = std::get_if<UsageError>(&parsed)) return error->message;
    const CommandLine& line = std::get<CommandLine>(parsed);
    if (line.action != Action::Convert) return std::string("watch takes a run's options, SOURCE and TARGET");
    options.run = line.convert;
    if (options.run.filesFrom) return std::string("watch follows a whole folder: --files-from is not for it");
    options.run.settings.update = true;
    return options;
}

std::chrono::milliseconds Milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0 + 0.5));
}

// "2027-01-04T17:50:03Z".
std::string TimeStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

const char* OutcomeName(convert::ConvertOutcome outcome) {
    switch (outcome) {
    case convert::ConvertOutcome::Converted: return "converted";
    case convert::ConvertOutcome::NotARecording: return "passed-over";
    case convert::ConvertOutcome::UpToDate: return "up-to-date";
    case convert::ConvertOutcome::Excluded: return "excluded";
    case convert::ConvertOutcome::NotSettled: return "not-settled";
    case convert::ConvertOutcome::Failed: break;
    }
    return "failed";
}

// The watch's lines: one per conversion, set-aside recordings, summaries;
// each flushed as it is written, so a journal shows it at once.
class WatchReport {
public:
    explicit WatchReport(const WatchOptions& options) : options_(options), naming_(options.run.settings) {}

    void Finished(const batch::Candidate& c, const batch::JobResult& result) {
        if (!result.started) return;
        const auto& report = result.report;
        const auto& outputs = report.outputs;
        const fs::path output = outputs.empty() ? naming_.Primary(c.outputFolder, c.fileName) : outputs.front();
        const bool incomplete = report.outcome == convert::ConvertOutcome::Converted && report.cutShort.has_value();
        if (options_.run.json) {
            JsonObject line;
            line["time"] = TimeStamp();
            AddText(line, "source", PathToUtf8(c.sourcePath));
            AddText(line, "output", PathToUtf8(output));
            line["status"] = OutcomeName(report.outcome);
            AddText(line, "reason", report.reason);
            line["input_bytes"] = report.inputBytes;
            line["incomplete"] = incomplete;
            line["never_completed"] = report.headerNeverCompleted;
            Line(JsonText(line));
            return;
        }
        if (options_.run.quiet && report.outcome != convert::ConvertOutcome::Failed) return;
        // A recording found as its outputs already are: only with -v.
        if (report.outcome == convert::ConvertOutcome::UpToDate && !options_.run.verbose) return;
        std::string text = TimeStamp() + " " + OutcomeName(report.outcome) + " " + DisplayText(PathToUtf8(c.sourcePath));
        if (report.outcome == convert::ConvertOutcome::Converted) text += " -> " + DisplayText(PathToUtf8(output));
        if (!report.reason.empty()) text += ": " + DisplayText(report.reason);
        Line(text);
    }

    void SetAside(const batch::SetAside& aside) {
        if (options_.run.json) {
            JsonObject line;
            line["time"] = TimeStamp();
            line["event"] = "set-aside";
            AddText(line, "source", PathToUtf8(aside.source));
            AddText(line, "reason", aside.reason);
            line["damaged"] = aside.damaged;
            line["tries"] = aside.tries;
            Line(JsonText(line));
            return;
        }
        Line(TimeStamp() + " set aside " + DisplayText(PathToUtf8(aside.source)) + ": " + DisplayText(aside.reason) +
             (aside.damaged ? " (not tried again until it changes)"
                            : " (given up after " + std::to_string(aside.tries) + " tries; tried again when it changes)"));
    }

    void Cleared(const fs::path& source) {
        if (options_.run.json) {
            JsonObject line;
            line["time"] = TimeStamp();
            line["event"] = "changed";
            AddText(line, "source", PathToUtf8(source));
            Line(JsonText(line));
            return;
        }
        Line(TimeStamp() + " changed " + DisplayText(PathToUtf8(source)) + ": no longer set aside, taken again");
    }

    void Notice(const std::string& text) {
        std::fprintf(stderr, "corvane2wav watch: %s\n", DisplayText(text).c_str());
        std::fflush(stderr);
    }

    void Summary(const batch::WatchTotals& totals, bool last) {
        if (options_.run.json) {
            JsonObject counts;
            counts["converted"] = totals.converted;
            counts["up_to_date"] = totals.upToDate;
            counts["passed_over"] = totals.passedOver;
            counts["failed_tries"] = totals.failedTries;
            counts["set_aside"] = totals.setAside.size();
            counts["given_up"] = totals.givenUp;
            counts["waiting"] = totals.waiting;
            counts["rescans"] = totals.rescans;
            counts["watched_folders"] = totals.watchedFolders;
            counts["final"] = last;
            JsonObject asideList = JsonObject::array();
            for (const auto& aside : totals.setAside) {
                JsonObject one;
                AddText(one, "source", PathToUtf8(aside.source));
                AddText(one, "reason", aside.reason);
                one["damaged"] = aside.damaged;
                asideList.push_back(one);
            }
            counts["set_aside_files"] = asideList;
            JsonObject line;
            line["time"] = TimeStamp();
            line["watch_summary"] = counts;
            Line(JsonText(line));
            return;
        }
        Line(TimeStamp() + (last ? " stopped: " : " summary: ") + "converted " + std::to_string(totals.converted) +
             ", up to date " + std::to_string(totals.upToDate) + ", passed over " +
             std::to_string(totals.passedOver) + ", failed tries " + std::to_string(totals.failedTries) +
             ", set aside " + std::to_string(totals.setAside.size()) + ", waiting " + std::to_string(totals.waiting) +
             ", rescans " + std::to_string(totals.rescans) + ", watched folders " +
             std::to_string(totals.watchedFolders));
        for (const auto& aside : totals.setAside) {
            Line("  set aside: " + DisplayText(PathToUtf8(aside.source)) + ": " + DisplayText(aside.reason));
        }
    }

private:
    void Line(const std::string& text) {
        const std::lock_guard guard(lock_);
        std::fputs((text + "\n").c_str(), stdout);
        (void)FlushStandardOutput();
    }

    const WatchOptions& options_;
    const convert::OutputNaming naming_;
    std::mutex lock_;
};

} // namespace

std::string WatchUsage() {
    return "Usage: corvane2wav watch [options] SOURCE TARGET\n"
           "\n"
           "Follows a recorder's folders: first a catch-up that is a -u run over SOURCE,\n"
           "then each recording that appears or changes below SOURCE is converted once it\n"
           "has settled (its size and modification time unchanged for --settle seconds;\n"
           "one whose header was never completed waits twice as long and is converted to\n"
           "the end of the file). A recording that changes after it was converted is\n"
           "converted again by the update rule of -u. Change events say where to look; a\n"
           "full rescan every --rescan seconds finds what events miss (network shares,\n"
           "the system's limit of watched folders). Runs until SIGTERM, SIGINT or SIGHUP\n"
           "(Ctrl-C, Ctrl-Break), which let the files under way finish.\n"
           "\n"
           "Options of the watch:\n"
           "      --settle SECONDS       unchanged this long counts as complete\n"
           "                             (default 30)\n"
           "      --rescan SECONDS       a full rescan every SECONDS (default 600)\n"
           "      --summary SECONDS      a summary line every SECONDS (default 3600)\n"
           "      --retries N            tries again a failure a later try may not meet\n"
           "                             (I/O, permission, a full disk) N times, after\n"
           "                             1, 2, 4 ... --retry-delay (default 5 times,\n"
           "                             60 s); then, as a damaged recording at once, it\n"
           "                             is set aside until it changes\n"
           "      --retry-delay SECONDS  the first delay of a retry (default 60)\n"
           "  -h, --help                 show this help\n"
           "\n"
           "And the run's: -r, -m, --split-channels, -e, -f, -a, --no-keep-time, -j, -q,\n"
           "-v, --json, --manifest (the catch-up's); see 'corvane2wav --help'.\n"
           "Each conversion is one line with a UTC time stamp (with --json one object),\n"
           "flushed at once.\n"
           "\n"
           "Exit status: 0 stopped and nothing failed, 1 a recording failed or was set\n"
           "aside, 2 bad usage or SOURCE unreadable.\n";
}

int RunWatchCommand(std::span<const std::string_view> args) {
    auto parsed = ParseWatch(args);
    if (const auto* error = std::get_if<std::string>(&parsed)) return UsageFailure(*error);
    WatchOptions& options = std::get<WatchOptions>(parsed);
    if (options.help) {
        std::fputs(WatchUsage().c_str(), stdout);
        return FlushStandardOutput() == 0 ? 0 : kUsageError;
    }
    if (options.run.jobs == 0) options.run.jobs = std::max(1u, std::thread::hardware_concurrency());
    const fs::path source = platform::Utf8ToPath(options.run.source);
    if (batch::KindOfSource(source) != batch::SourceKind::Folder) {
        return UsageFailure("SOURCE must be a folder that can be read: '" + options.run.source + "'");
    }

    // Before any thread: the stops are taken by a thread of their own.
    WatchStops stops;
    WatchReport report(options);

    // What is excluded stays so while the watch runs; files settle by the
    // watch's own rule, not by --min-age.
    ConvertOptions excludesOnly = options.run;
    excludesOnly.minAgeSeconds = 0;
    const auto rules = PassOverOf(excludesOnly, source, fs::file_time_type::clock::now());
    if (const auto* problem = std::get_if<std::string>(&rules)) return UsageFailure(*problem);

    batch::WatchSettings settings;
    settings.source = source;
    settings.passOver = &std::get<batch::PassOver>(rules);
    settings.target = platform::Utf8ToPath(options.run.target);
    settings.settings = options.run.settings;
    settings.jobs = options.run.jobs;
    settings.settle = Milliseconds(options.settle);
    settings.rescan = Milliseconds(options.rescan);
    settings.summary = Milliseconds(options.summary);
    settings.retryDelay = Milliseconds(options.retryDelay);
    settings.retries = options.retries;
    // Test switches: no change events (only rescans find files), and a
    // limit of watched folders lower than the system's.
    if (const char* off = std::getenv("CORVANE_WATCH_NO_EVENTS"); off && *off && std::string_view(off) != "0") {
        settings.events = false;
    }
    if (const char* limit = std::getenv("CORVANE_WATCH_FOLDER_LIMIT")) settings.folderLimit = std::strtoul(limit, nullptr, 10);

    batch::WatchCallbacks callbacks;
    bool anyFailed = false;
    callbacks.finished = [&](const batch::Candidate& c, const batch::JobResult& r) { report.Finished(c, r); };
    callbacks.setAside = [&](const batch::SetAside& aside) {
        anyFailed = true;
        report.SetAside(aside);
    };
    callbacks.cleared = [&](const fs::path& path) { report.Cleared(path); };
    callbacks.notice = [&](const std::string& text) { report.Notice(text); };
    callbacks.summary = [&](const batch::WatchTotals& totals, bool last) { report.Summary(totals, last); };
    batch::Watcher watcher(settings, stops.Flag(), callbacks);
    stops.OnStop([&watcher] { watcher.Wake(); });
    watcher.Start();

    // The catch-up: a -u run, with its report.
    std::mutex caughtLock;
    const int caughtUp = RunConvert(options.run, stops.Flag(), [&](const batch::Candidate& c, const batch::JobResult& r) {
        const std::lock_guard guard(caughtLock);
        if (r.started && r.report.outcome == convert::ConvertOutcome::Failed) anyFailed = true;
        watcher.TookCatchUp(c, r);
    });
    if (caughtUp == kUsageError) return kUsageError;
    std::fflush(stdout);
    if (!stops.Flag().load()) (void)watcher.Run();
    stops.OnStop({});
    return anyFailed ? kSomeFailed : kNothingFailed;
}

} // namespace corvane::cli
