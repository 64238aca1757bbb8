#include "cli/convert_command.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/engine.h"
#include "batch/walk.h"
#include "cli/console.h"
#include "cli/report_text.h"
#include "platform/file.h"
#include "platform/path.h"

namespace corvane::cli {

namespace {

namespace fs = std::filesystem;
using batch::Candidate;
using platform::PathToUtf8;
using platform::Utf8ToPath;
using batch::JobResult;
using convert::ConvertOutcome;

constexpr int kAllConverted = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

int RunError(const std::string& message) {
    std::fprintf(stderr, "corvane2wav: %s\nTry 'corvane2wav --help'.\n", DisplayText(message).c_str());
    return kUsageError;
}

const char* OutcomeName(ConvertOutcome outcome) {
    switch (outcome) {
    case ConvertOutcome::Converted: return "converted";
    case ConvertOutcome::NotARecording: return "passed-over";
    case ConvertOutcome::UpToDate: return "up-to-date";
    case ConvertOutcome::Failed: break;
    }
    return "failed";
}

// A path or reason that could not be a candidate: shown with its reason.
struct Refusal {
    std::string what;
    std::string reason;
};

// Reads LIST: paths relative to SOURCE. Paths that would leave SOURCE (or,
// mirrored, TARGET) are refused. A stop while the list is read ends it early.
std::optional<std::vector<Candidate>> ListedCandidates(const std::string& list, const fs::path& source,
                                                       const fs::path& target, bool mirror,
                                                       std::vector<Refusal>& refused) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (list != "-") {
        file.open(Utf8ToPath(list));
        if (!file) return std::nullopt;
        in = &file;
    }
    std::vector<Candidate> candidates;
    std::string line;
    while (std::getline(*in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        fs::path relative;
        try {
            relative = Utf8ToPath(line).lexically_normal();
        } catch (const std::exception&) {
            refused.push_back({line, "listed path is not UTF-8"});
            continue;
        }
        // A root of any kind leaves SOURCE: "/x", and on Windows also
        // "C:\x", "C:x", "\\server\share\x" and "\x".
        if (relative.has_root_path() || relative.empty() || *relative.begin() == ".." || !relative.has_filename()) {
            refused.push_back({line, "listed path is not inside SOURCE"});
            continue;
        }
        const fs::path sourcePath = source / relative;
        fs::path folder = target;
        if (mirror) folder /= relative.parent_path();
        std::error_code error;
        const bool regular = fs::is_regular_file(sourcePath, error) || !fs::exists(sourcePath, error);
        candidates.push_back(Candidate{sourcePath, relative.filename(), folder, regular});
    }
    if (in->bad() || (list == "-" && std::ferror(stdin))) return std::nullopt;
    return candidates;
}

class Reporter {
public:
    Reporter(const ConvertOptions& options, const fs::path& source, const std::vector<Candidate>& candidates)
        : options_(options), source_(source), candidates_(candidates), start_(std::chrono::steady_clock::now()),
          progress_(options.quiet || options.json ? ProgressLine::None : ProgressLineOnStandardError()) {}

    void Started(std::size_t index) {
        current_ = index;
        Redraw();
    }

    void Finished(std::size_t index, const JobResult& result) {
        ++done_;
        inputBytes_ += result.report.inputBytes;
        const Candidate& c = candidates_[index];
        // The outputs in place; when there are none, the name the output
        // of the whole recording gets.
        const auto& outputs = result.report.outputs;
        const fs::path output = outputs.empty()
                                    ? c.outputFolder / convert::OutputFileName(c.fileName, options_.settings)
                                    : outputs.front();
        const std::string& reason = result.report.reason;
        std::vector<std::string> outputTexts;
        for (const fs::path& path : outputs) outputTexts.push_back(PathToUtf8(path));
        if (options_.json) {
            // With split channels, "outputs" lists them all (empty when none
            // is in place).
            const std::string outputList =
                options_.settings.splitChannels ? "," + JsonListField("outputs", outputTexts) : std::string();
            Out(std::string("{") + JsonField("source", PathToUtf8(c.sourcePath)) + "," + JsonField("output", PathToUtf8(output)) +
                outputList + ",\"status\":\"" + OutcomeName(result.report.outcome) + "\"," + JsonField("reason", reason) +
                ",\"input_bytes\":" + std::to_string(result.report.inputBytes) +
                ",\"output_bytes\":" + std::to_string(result.report.outputBytes) +
                ",\"decoder_warnings\":" + std::to_string(result.report.decoderWarnings) + "}\n");
            Flush();
        } else if (options_.verbose) {
            ClearProgress();
            std::string outputsText;
            if (options_.settings.splitChannels) {
                for (std::size_t i = 0; i < outputTexts.size(); ++i) {
                    outputsText += (i == 0 ? " -> " : ", ") + DisplayText(outputTexts[i]);
                }
            }
            Out(DisplayText(PathToUtf8(c.sourcePath)) + ": " + OutcomeName(result.report.outcome) + outputsText +
                (reason.empty() ? std::string() : std::string(": ") + DisplayText(reason)) + "\n");
        } else if (options_.quiet && result.report.outcome == ConvertOutcome::Failed) {
            ClearProgress();
            std::fprintf(stderr, "%s: failed: %s\n", DisplayText(PathToUtf8(c.sourcePath)).c_str(),
                         DisplayText(reason).c_str());
        }
        Redraw();
    }

    void ClearProgress() {
        if (progress_ != ProgressLine::None && drawn_) {
            std::fputs(EraseLine().c_str(), stderr);
            drawn_ = false;
        }
    }

    // Writes report text to standard output, remembering the first failure.
    void Out(const std::string& text) {
        if (std::fputs(text.c_str(), stdout) == EOF) Remember(errno != 0 ? errno : EIO);
    }

    void Flush() { Remember(FlushStandardOutput()); }

    // The error number of the first failed write to standard output, or 0.
    int OutputError() const { return outputError_; }

private:
    void Remember(int error) {
        if (outputError_ == 0) outputError_ = error;
    }

    // The current file as a path below SOURCE.
    std::string CurrentName() const {
        if (current_ >= candidates_.size()) return {};
        const Candidate& c = candidates_[current_];
        const fs::path relative = c.sourcePath.lexically_relative(source_);
        if (relative.empty() || relative == "." || *relative.begin() == "..") return PathToUtf8(c.fileName);
        return PathToUtf8(relative);
    }

    // Back to the start of the progress line, erased.
    std::string EraseLine() const {
        if (progress_ == ProgressLine::Escapes) return "\r\033[K";
        std::string erase(drawnColumns_ + 2, ' ');
        erase.front() = erase.back() = '\r';
        return erase;
    }

    void Redraw() {
        if (progress_ == ProgressLine::None) return;
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0.0;
        const double mbps = seconds > 0 ? static_cast<double>(inputBytes_) / seconds / 1e6 : 0.0;
        const std::string name = FitToColumns(DisplayText(CurrentName()), 40);
        char head[48], tail[64];
        std::snprintf(head, sizeof head, "[%zu/%zu] ", done_, candidates_.size());
        std::snprintf(tail, sizeof tail, "  %.1f files/s, %.2f MB/s", rate, mbps);
        std::fprintf(stderr, "%s%s%s%s", EraseLine().c_str(), head, name.c_str(), tail);
        std::fflush(stderr);
        // The name takes at most 40 columns, the rest is ASCII.
        drawnColumns_ = std::strlen(head) + 40 + std::strlen(tail);
        drawn_ = true;
    }

    const ConvertOptions& options_;
    fs::path source_;
    const std::vector<Candidate>& candidates_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
    ProgressLine progress_;
    bool drawn_ = false;
    std::size_t drawnColumns_ = 0;
    std::size_t done_ = 0;
    std::size_t current_ = 0;
    std::uint64_t inputBytes_ = 0;
    int outputError_ = 0;
};

} // namespace

int RunConvert(const ConvertOptions& givenOptions, const std::atomic<bool>& stopRequested) {
    ConvertOptions options = givenOptions;
    if (options.jobs == 0) options.jobs = std::max(1u, std::thread::hardware_concurrency());

    const fs::path source = Utf8ToPath(options.source);
    const fs::path target = Utf8ToPath(options.target);
    std::error_code error;
    if (!fs::exists(source, error)) return RunError("cannot read SOURCE '" + PathToUtf8(source) + "'");

    std::vector<Candidate> candidates;
    std::vector<Refusal> refused;
    const bool sourceIsFolder = fs::is_directory(source, error);
    if (!sourceIsFolder) {
        if (options.filesFrom) return RunError("--files-from needs a SOURCE folder");
        // One recording: TARGET is a folder when it is one or ends in a
        // separator, the output file otherwise.
        const bool targetIsFolder = fs::is_directory(target, error) || !target.has_filename();
        const fs::path folder = targetIsFolder ? target : (target.has_parent_path() ? target.parent_path() : ".");
        const fs::path name = targetIsFolder ? source.filename() : target.filename();
        candidates.push_back(Candidate{source, name, folder, fs::is_regular_file(source, error)});
    } else if (options.filesFrom) {
        auto listed = ListedCandidates(*options.filesFrom, source, target, options.settings.mirrorSubfolders,
                                       refused);
        if (!listed && !stopRequested.load()) return RunError("cannot read the list '" + *options.filesFrom + "'");
        if (listed) candidates = std::move(*listed);
    } else {
        // A folder that cannot be listed may hide recordings: it counts as a failure.
        const convert::Status listed = batch::VisitCandidates(
            source, target, options.settings.mirrorSubfolders, stopRequested,
            [&](const Candidate& candidate) { candidates.push_back(candidate); },
            [&](const fs::path& folder, const std::string& reason) { refused.push_back({PathToUtf8(folder), reason}); });
        if (!listed) return RunError("cannot read SOURCE '" + PathToUtf8(source) + "'");
    }
    // A stop before this point may have cut the walk (or the list) short.
    const bool searchCut = stopRequested.load();
    if (sourceIsFolder && !fs::is_directory(target, error)) {
        fs::create_directories(target, error);
        if (error) return RunError("cannot create TARGET '" + PathToUtf8(target) + "': " + error.message());
    }

    Reporter reporter(options, source, candidates);
    const auto started = std::chrono::steady_clock::now();
    const auto results = batch::ConvertAll(
        candidates, options.settings, options.jobs, stopRequested,
        {[&](std::size_t i) { reporter.Started(i); }, [&](std::size_t i, const JobResult& r) { reporter.Finished(i, r); }});
    reporter.ClearProgress();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::size_t converted = 0, failed = refused.size(), passedOver = 0, upToDate = 0, notStarted = 0;
    std::vector<std::string> failures;
    std::size_t collisions = 0;
    for (const auto& [what, reason] : refused) failures.push_back(DisplayText(what) + ": " + DisplayText(reason));
    for (std::size_t i = 0; i < results.size(); ++i) {
        const JobResult& r = results[i];
        if (!r.started) {
            ++notStarted;
            continue;
        }
        // A recording that lost its output to a later one with the same name
        // is already a failure with its reason; it is counted apart too.
        if (r.replacedBy != 0) ++collisions;
        switch (r.report.outcome) {
        case ConvertOutcome::Converted: ++converted; break;
        case ConvertOutcome::NotARecording: ++passedOver; break;
        case ConvertOutcome::UpToDate: ++upToDate; break;
        case ConvertOutcome::Failed:
            ++failed;
            failures.push_back(DisplayText(PathToUtf8(candidates[i].sourcePath)) + ": " + DisplayText(r.report.reason));
            break;
        }
    }
    // Any stop, also one during the walk before a candidate was found, makes
    // the run incomplete.
    const bool stopped = stopRequested.load() || notStarted != 0;
    std::string stopText;
    if (stopped) {
        stopText = searchCut ? "stopped before every file was found" : "stopped";
        if (notStarted != 0) stopText += ", " + std::to_string(notStarted) + " not started";
    }

    char seconds_text[32];
    std::snprintf(seconds_text, sizeof seconds_text, "%.3f", seconds);
    if (options.json) {
        for (const auto& [what, reason] : refused) {
            reporter.Out(std::string("{") + JsonField("source", what) + ",\"status\":\"failed\"," + JsonField("reason", reason) +
                         "}\n");
        }
        reporter.Out("{\"summary\":{\"converted\":" + std::to_string(converted) +
                     ",\"failed\":" + std::to_string(failed) + ",\"passed_over\":" + std::to_string(passedOver) +
                     ",\"not_started\":" + std::to_string(notStarted) + ",\"stopped\":" + (stopped ? "true" : "false") +
                     ",\"same_output\":" + std::to_string(collisions) + ",\"up_to_date\":" + std::to_string(upToDate) +
                     ",\"seconds\":" + seconds_text + "}}\n");
    } else {
        if (options.quiet) {
            for (const auto& [what, reason] : refused) {
                std::fprintf(stderr, "%s: failed: %s\n", DisplayText(what).c_str(), DisplayText(reason).c_str());
            }
            if (stopped) std::fprintf(stderr, "corvane2wav: %s\n", stopText.c_str());
        } else {
            std::snprintf(seconds_text, sizeof seconds_text, "%.1f", seconds);
            std::string summary = "converted " + std::to_string(converted) + ", failed " + std::to_string(failed) +
                                  ", passed over " + std::to_string(passedOver);
            if (options.settings.update) summary += ", up to date " + std::to_string(upToDate);
            if (stopped) summary += ", " + stopText;
            reporter.Out(summary + " in " + seconds_text + " s\n");
            for (const auto& f : failures) reporter.Out("  failed: " + f + "\n");
        }
    }
    reporter.Flush();
    if (const int outputError = reporter.OutputError(); outputError != 0) {
        std::fprintf(stderr, "corvane2wav: cannot write the report to standard output: %s\n",
                     platform::ErrorText(outputError).c_str());
        return kSomeFailed;
    }
    if (failed != 0 || stopped) return kSomeFailed;
    return kAllConverted;
}

} // namespace corvane::cli
