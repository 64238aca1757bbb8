#include "cli/convert_command.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <sstream>
#include <utility>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/run_feed.h"
#include "cli/console.h"
#include "cli/found_instead.h"
#include "cli/manifest.h"
#include "cli/pass_over_options.h"
#include "cli/pipe_output.h"
#include "cli/progress_line.h"
#include "cli/usage_checks.h"
#include "cli/report_text.h"
#include "cli/shard_option.h"
#include "convert/failure_class.h"
#include "cli/levels_json.h"
#include "convert/output_naming.h"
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
constexpr int kAllDamaged = 3; // every failure is the recording's own: another run fails the same way

int RunError(const std::string& message) {
    std::fprintf(stderr, "corvane2wav: %s\nTry 'corvane2wav --help'.\n", DisplayText(message).c_str());
    return kUsageError;
}

// What a file's report says of it; a dry run says what the run would do.
const char* OutcomeName(ConvertOutcome outcome, bool dryRun = false) {
    switch (outcome) {
    case ConvertOutcome::Converted: return dryRun ? "would-convert" : "converted";
    case ConvertOutcome::NotARecording: return "passed-over";
    case ConvertOutcome::UpToDate: return "up-to-date";
    case ConvertOutcome::Excluded: return "excluded";
    case ConvertOutcome::NotSettled: return "not-settled";
    case ConvertOutcome::Failed: break;
    }
    return dryRun ? "would-fail" : "failed";
}

// Reports each file as it finishes and keeps what the summary needs: the
// counts and the failures.
class Reporter {
public:
    Reporter(const ConvertOptions& options, const fs::path& source)
        : options_(options), naming_(options.settings), source_(source), start_(std::chrono::steady_clock::now()),
          progress_(options.quiet || options.json ? ProgressLine::None : ProgressLineOnStandardError()) {}

    void Found(std::size_t found, bool complete) {
        found_ = found;
        foundAll_ = complete;
        Redraw();
    }

    void Started(const Candidate& candidate) {
        // The first file's name is shown at once.
        const bool first = !named_;
        named_ = true;
        current_ = NameBelowSource(candidate);
        Redraw(first);
    }

    void Finished(std::size_t index, const Candidate& c, const JobResult& result) {
        // Files passed over by the run's rules are not among those found.
        const ConvertOutcome outcome = result.report.outcome;
        if (outcome != ConvertOutcome::Excluded && outcome != ConvertOutcome::NotSettled) ++done_;
        inputBytes_ += result.report.inputBytes;
        const std::string& reason = result.report.reason;
        if (result.started) {
            // A recording that lost its output to a later one with the same
            // name is already a failure with its reason; it is counted apart too.
            if (result.replacedBy != 0) ++collisions_;
            switch (result.report.outcome) {
            case ConvertOutcome::Converted:
                ++converted_;
                if (const auto& levels = result.report.levels) {
                    for (const unsigned channel : levels->silentChannels) {
                        silent_.emplace_back(index, DisplayText(PathToUtf8(c.sourcePath)) + ": channel " +
                                                        std::to_string(channel) + " holds no speech");
                    }
                }
                if (const auto& cut = result.report.cutShort) {
                    incomplete_.emplace_back(index, DisplayText(PathToUtf8(c.sourcePath)) +
                                                        ": the recording ends before its data size (" +
                                                        std::to_string(cut->heldBytes) + " of " +
                                                        std::to_string(cut->statedBytes) + " bytes)");
                }
                break;
            case ConvertOutcome::NotARecording:
                ++passedOver_;
                foundInstead_.PassedOver(result.report.formatTag);
                break;
            case ConvertOutcome::UpToDate: ++upToDate_; break;
            case ConvertOutcome::Excluded: ++excluded_; break;
            case ConvertOutcome::NotSettled: ++notSettled_; break;
            case ConvertOutcome::Failed:
                if (IsDamaged(result)) ++damaged_;
                failures_.emplace_back(index, DisplayText(PathToUtf8(c.sourcePath)) + ": " + DisplayText(reason));
                break;
            }
        }
        // The outputs in place; when there are none, the name the output
        // of the whole recording gets.
        const auto& outputs = result.report.outputs;
        const fs::path output = outputs.empty() ? naming_.Primary(c.outputFolder, c.fileName) : outputs.front();
        std::vector<std::string> outputTexts;
        for (const fs::path& path : outputs) outputTexts.push_back(PathToUtf8(path));
        if (options_.json) {
            JsonObject line;
            AddText(line, "source", PathToUtf8(c.sourcePath));
            AddText(line, "output", PathToUtf8(output));
            // Where a recording may write several outputs (split channels),
            // "outputs" lists them all (empty when none is in place).
            if (naming_.MayWriteSeveral()) {
                AddTextList(line, "outputs", outputTexts);
                if (!options_.settings.channelNames[0].empty()) AddOutputChannels(line, c, outputs);
            }
            line["status"] = OutcomeName(result.report.outcome, options_.settings.dryRun);
            if (result.report.outcome == ConvertOutcome::Failed) {
                line["failure"] = convert::FailureClassName(convert::ClassOf(result.report.failureReason));
            }
            AddText(line, "reason", reason);
            line["input_bytes"] = result.report.inputBytes;
            // The size of the files written, headers included.
            std::uint64_t outputFileBytes = 0;
            for (const std::uint64_t bytes : result.report.outputFileBytes) outputFileBytes += bytes;
            line["output_bytes"] = outputFileBytes;
            line["decoder_warnings"] = result.report.decoderWarnings;
            line["incomplete"] = IsIncomplete(result);
            AddAudioFields(line, result.report);
            if (options_.settings.dryRun) {
                // The outputs that stand there now and that the run would replace.
                std::vector<std::string> replaces;
                for (const fs::path& path : result.report.replaces) replaces.push_back(PathToUtf8(path));
                AddTextList(line, "replaces", replaces);
            }
            AddMetadata(line, result.report.metadata);
            Out(JsonText(line) + "\n");
            Flush();
        } else if (options_.verbose || (options_.settings.dryRun && !options_.quiet)) {
            ClearProgress();
            // A dry run names every output and says which it would replace.
            const bool dryRun = options_.settings.dryRun;
            std::string outputsText;
            if (naming_.MayWriteSeveral() || dryRun) {
                for (std::size_t i = 0; i < outputTexts.size(); ++i) {
                    outputsText += (i == 0 ? " -> " : ", ") + DisplayText(outputTexts[i]);
                    const auto& replaces = result.report.replaces;
                    if (std::find(replaces.begin(), replaces.end(), outputs[i]) != replaces.end()) {
                        outputsText += " (replaces an existing file)";
                    }
                }
            }
            Out(DisplayText(PathToUtf8(c.sourcePath)) + ": " + OutcomeName(result.report.outcome, dryRun) + outputsText +
                (reason.empty() ? std::string() : std::string(": ") + DisplayText(reason)) + "\n");
        } else if (options_.quiet && result.report.outcome == ConvertOutcome::Failed) {
            // A report, on standard output as in every mode.
            Out(DisplayText(PathToUtf8(c.sourcePath)) + ": " + OutcomeName(ConvertOutcome::Failed, options_.settings.dryRun) +
                ": " + DisplayText(reason) + "\n");
        }
        Redraw();
    }

    std::size_t Converted() const { return converted_; }
    std::size_t PassedOver() const { return passedOver_; }
    std::size_t UpToDate() const { return upToDate_; }
    std::size_t Collisions() const { return collisions_; }
    std::size_t Excluded() const { return excluded_; }
    std::size_t NotSettled() const { return notSettled_; }
    const FoundInstead& Instead() const { return foundInstead_; }
    // Of the failed files, those that failed for their own fault.
    std::size_t Damaged() const { return damaged_; }
    // The lines of the calls with a silent side, in run order.
    std::vector<std::string> Silent() { return InRunOrder(silent_); }

    // The failed files' lines, in run order.
    std::vector<std::string> Failures() { return InRunOrder(failures_); }
    // The lines of the files converted though they end before their data
    // size, in run order.
    std::vector<std::string> Incomplete() { return InRunOrder(incomplete_); }

    void ClearProgress() {
        progress_.Clear();
        drawn_ = false;
    }

    // Writes report text to standard output, remembering the first failure.
    void Out(const std::string& text) {
        if (std::fputs(text.c_str(), stdout) == EOF) Remember(errno != 0 ? errno : EIO);
    }

    void Flush() { Remember(FlushStandardOutput()); }

    // The error number of the first failed write to standard output, or 0.
    int OutputError() const { return outputError_; }

private:
    // With channel names, "output_channels": for each of "outputs", in its order, the channel
    // of the recording it holds and that channel's name (as in its file
    // name: "agent", or "1"), or nulls for an output of the whole recording.
    void AddOutputChannels(JsonObject& line, const Candidate& c, const std::vector<fs::path>& outputs) const {
        const std::vector<fs::path> split = naming_.Written(c.outputFolder, c.fileName, 2);
        JsonObject list = JsonObject::array();
        for (const fs::path& output : outputs) {
            JsonObject entry;
            const auto at = std::find(split.begin(), split.end(), output);
            if (at == split.end()) {
                entry["channel"] = nullptr;
                entry["name"] = nullptr;
            } else {
                const auto channel = static_cast<unsigned>(at - split.begin()) + 1;
                entry["channel"] = channel;
                AddText(entry, "name", naming_.ChannelName(channel));
            }
            list.push_back(std::move(entry));
        }
        line["output_channels"] = std::move(list);
    }

    // What the recording holds and what its outputs are, for scripts:
    // null where the run did not get as far.
    void AddAudioFields(JsonObject& line, const convert::ConvertReport& report) const {
        const auto orNull = [](bool known, auto value) { return known ? JsonObject(value) : JsonObject(nullptr); };
        line["codec"] = orNull(!report.codec.empty(), report.codec);
        line["channels"] = orNull(report.channels != 0, report.channels);
        line["rate"] = orNull(report.rate != 0, report.rate);
        // A dry run converts nothing: no seconds.
        const bool converted =
            report.outcome == ConvertOutcome::Converted && report.rate != 0 && !options_.settings.dryRun;
        line["seconds"] = orNull(converted, converted ? static_cast<double>(report.frames) / report.rate : 0.0);
        line["format"] = orNull(!report.outputs.empty(), FormatName(options_.settings.format));
        if (report.levels) AddLevelFields(line, *report.levels);
    }

    static bool IsDamaged(const JobResult& result) {
        return convert::ClassOf(result.report.failureReason) == convert::FailureClass::Damaged;
    }

    // "metadata": the recording's LIST/INFO texts by their ids under
    // "info", its bext texts under "bext"; left out when it has none.
    static void AddMetadata(JsonObject& line, const convert::RecordingMetadata& metadata) {
        if (metadata.Empty()) return;
        JsonObject object = JsonObject::object();
        if (!metadata.info.empty()) {
            JsonObject info = JsonObject::object();
            for (const convert::InfoText& text : metadata.info) AddText(info, std::string(text.Id()), text.text);
            object["info"] = std::move(info);
        }
        if (const auto& bext = metadata.bext) {
            JsonObject fields = JsonObject::object();
            AddText(fields, "description", bext->description);
            AddText(fields, "originator", bext->originator);
            AddText(fields, "originator_reference", bext->originatorReference);
            AddText(fields, "origination_date", bext->originationDate);
            AddText(fields, "origination_time", bext->originationTime);
            object["bext"] = std::move(fields);
        }
        line["metadata"] = std::move(object);
    }

    static bool IsIncomplete(const JobResult& result) {
        return result.report.outcome == ConvertOutcome::Converted && result.report.cutShort.has_value();
    }

    static std::vector<std::string> InRunOrder(std::vector<std::pair<std::size_t, std::string>>& lines) {
        std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> ordered;
        ordered.reserve(lines.size());
        for (auto& [index, line] : lines) ordered.push_back(std::move(line));
        lines.clear();
        return ordered;
    }

    void Remember(int error) {
        if (outputError_ == 0) outputError_ = error;
    }

    // A candidate as a path below SOURCE.
    std::string NameBelowSource(const Candidate& c) const {
        if (!progress_.Shown()) return {};
        const fs::path relative = c.sourcePath.lexically_relative(source_);
        if (relative.empty() || relative == "." || *relative.begin() == "..") return PathToUtf8(c.fileName);
        return PathToUtf8(relative);
    }

    // The progress line, at most every 100 ms, and at once after a resize.
    void Redraw(bool atOnce = false) {
        if (!progress_.Shown()) return;
        if (progress_.Resized()) atOnce = true;
        const auto now = std::chrono::steady_clock::now();
        if (!atOnce && drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        ProgressFigures figures;
        figures.done = done_;
        figures.found = found_;
        figures.foundAll = foundAll_;
        figures.name = DisplayText(current_);
        figures.seconds = std::chrono::duration<double>(now - start_).count();
        figures.bytes = inputBytes_;
        progress_.Draw(figures);
        drawn_ = true;
    }

    const ConvertOptions& options_;
    const convert::OutputNaming naming_;
    fs::path source_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
    ProgressDrawing progress_;
    bool drawn_ = false; // drawn once at least
    std::size_t done_ = 0;
    std::size_t found_ = 0;
    bool foundAll_ = false;
    std::string current_;
    bool named_ = false;
    std::uint64_t inputBytes_ = 0;
    std::size_t converted_ = 0;
    std::size_t passedOver_ = 0;
    std::size_t upToDate_ = 0;
    std::size_t collisions_ = 0;
    std::size_t damaged_ = 0;
    std::size_t excluded_ = 0;
    std::size_t notSettled_ = 0;
    FoundInstead foundInstead_;
    std::vector<std::pair<std::size_t, std::string>> failures_;
    std::vector<std::pair<std::size_t, std::string>> incomplete_;
    std::vector<std::pair<std::size_t, std::string>> silent_;
    int outputError_ = 0;
};

} // namespace

int RunConvert(const ConvertOptions& givenOptions, const std::atomic<bool>& stopRequested,
               const std::function<void(const batch::Candidate&, const batch::JobResult&)>& alsoFinished) {
    // "-" for TARGET: the one output of one recording on standard output.
    if (givenOptions.target == "-") {
        if (givenOptions.settings.splitChannels) {
            return RunError("TARGET '-' (standard output) takes one output: use --channel N, not --split-channels");
        }
        if (givenOptions.json || givenOptions.manifest) {
            return RunError(std::string("TARGET '-' (standard output) holds the audio: no ") +
                            (givenOptions.json ? "--json" : "--manifest"));
        }
        return RunToStandardOutput(givenOptions);
    }
    ConvertOptions options = givenOptions;
    if (options.jobs == 0) options.jobs = std::max(1u, std::thread::hardware_concurrency());

    // Settle times count back from here.
    const auto runStart = fs::file_time_type::clock::now();
    const fs::path source = Utf8ToPath(options.source);
    const fs::path target = Utf8ToPath(options.target);
    const auto rules = PassOverOf(options, source, runStart);
    if (const auto* problem = std::get_if<std::string>(&rules)) return RunError(*problem);
    const batch::PassOver& passOver = std::get<batch::PassOver>(rules);
    std::error_code error;
    if (!fs::exists(fs::status(source, error))) return RunError(CannotReadSource(source, error ? error.message() : ""));
    if (fs::is_directory(source, error)) {
        if (auto same = SameFolder(source, target)) return RunError(*same);
    } else {
        if (options.filesFrom) return RunError("--files-from needs a SOURCE folder");
        // One recording into an output file: the format follows its name.
        const bool targetIsFolder = fs::is_directory(target, error) || !target.has_filename();
        if (!targetIsFolder) {
            if (auto problem = TakeFormatOfSingleOutput(target, options)) return RunError(*problem);
        }
    }

    // The manifest is opened once the options are final: a single output's
    // extension may have chosen the format it records.
    std::optional<ManifestWriter> manifest;
    if (options.manifest) {
        options.settings.digests = true;
        auto opened = ManifestWriter::Open(Utf8ToPath(*options.manifest), options);
        if (!opened) return RunError("cannot write the manifest '" + *options.manifest + "': " + opened.Error().message);
        manifest.emplace(std::move(*opened));
    }

    std::optional<batch::Shard> shard;
    if (options.shard) {
        auto chosen = ShardToRun(*options.shard, "corvane2wav");
        if (auto* message = std::get_if<std::string>(&chosen)) return RunError(*message);
        shard = std::get<batch::Shard>(chosen);
    }

    Reporter reporter(options, source);
    batch::StreamCallbacks callbacks;
    callbacks.found = [&](std::size_t found, bool complete) { reporter.Found(found, complete); };
    callbacks.started = [&](std::size_t, const Candidate& c) { reporter.Started(c); };
    callbacks.finished = [&](std::size_t i, const Candidate& c, const JobResult& r) {
        if (manifest) manifest->Add(c, r);
        reporter.Finished(i, c, r);
        if (alsoFinished) alsoFinished(c, r);
    };
    const auto started = std::chrono::steady_clock::now();
    auto run = batch::ConvertSource({source, target, options.filesFrom, &passOver, shard}, options.settings, options.jobs,
                                    stopRequested, callbacks);
    if (!run) {
        switch (run.Error().reason) {
        case convert::FailureReason::ListUnreadable: return RunError("cannot read the list '" + *options.filesFrom + "'");
        case convert::FailureReason::OutputFolder:
            return RunError("cannot create TARGET '" + PathToUtf8(target) + "': " + run.Error().message);
        default: return RunError(CannotReadSource(source, run.Error().message));
        }
    }
    const batch::StreamTotals& totals = run->totals;
    const std::vector<batch::Refusal>& refused = run->refused;
    reporter.ClearProgress();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::size_t converted = reporter.Converted(), passedOver = reporter.PassedOver(),
                      upToDate = reporter.UpToDate(), notStarted = totals.notStarted,
                      collisions = reporter.Collisions();
    std::vector<std::string> failures;
    for (const auto& [what, reason] : refused) failures.push_back(DisplayText(what) + ": " + DisplayText(reason));
    for (auto& line : reporter.Failures()) failures.push_back(std::move(line));
    const std::size_t failed = failures.size();
    const std::size_t damaged = reporter.Damaged();
    const std::vector<std::string> incomplete = reporter.Incomplete();
    const std::vector<std::string> silent = reporter.Silent();
    // Any stop, also one during the walk before a candidate was found, makes
    // the run incomplete.
    const bool stopped = stopRequested.load() || notStarted != 0;
    std::string stopText;
    if (stopped) {
        stopText = totals.feedCut ? "stopped before every file was found" : "stopped";
        if (notStarted != 0) stopText += ", " + std::to_string(notStarted) + " not started";
    }

    // A SOURCE without a single recording is most often the wrong folder.
    if (!stopped && failed == 0 && converted == 0 && upToDate == 0 && reporter.Excluded() == 0 &&
        reporter.NotSettled() == 0) {
        std::fprintf(stderr, "corvane2wav: %s\n", DisplayText(reporter.Instead().Warning(PathToUtf8(source))).c_str());
    }

    char seconds_text[32];
    std::snprintf(seconds_text, sizeof seconds_text, "%.3f", seconds);
    if (options.json) {
        for (const auto& [what, reason] : refused) {
            JsonObject line;
            AddText(line, "source", what);
            line["status"] = "failed";
            line["failure"] = convert::FailureClassName(convert::FailureClass::NotDone);
            AddText(line, "reason", reason);
            reporter.Out(JsonText(line) + "\n");
        }
        JsonObject counts;
        counts["converted"] = converted;
        counts["failed"] = failed;
        counts["passed_over"] = passedOver;
        counts["not_started"] = notStarted;
        counts["stopped"] = stopped;
        counts["same_output"] = collisions;
        counts["up_to_date"] = upToDate;
        counts["incomplete"] = incomplete.size();
        counts["damaged"] = damaged;
        counts["excluded"] = reporter.Excluded();
        counts["not_settled"] = reporter.NotSettled();
        if (options.settings.dryRun) counts["dry_run"] = true;
        counts["one_side_silent"] = silent.size();
        // The seconds keep three decimals ("1.500"); JSON numbers from
        // nlohmann-json are as short as they can be ("1.5").
        std::string summary = JsonText(counts);
        summary.insert(summary.size() - 1, std::string(",\"seconds\":") + seconds_text);
        reporter.Out("{\"summary\":" + summary + "}\n");
    } else {
        if (options.quiet) {
            for (const auto& [what, reason] : refused) {
                reporter.Out(DisplayText(what) + ": failed: " + DisplayText(reason) + "\n");
            }
            if (stopped) std::fprintf(stderr, "corvane2wav: %s\n", stopText.c_str());
        } else {
            std::snprintf(seconds_text, sizeof seconds_text, "%.1f", seconds);
            const bool dryRun = options.settings.dryRun;
            std::string summary = (dryRun ? "would convert " : "converted ") + std::to_string(converted) +
                                  (dryRun ? ", would fail " : ", failed ") + std::to_string(failed);
            if (damaged != 0) summary += " (damaged " + std::to_string(damaged) + ")";
            summary += ", passed over " + std::to_string(passedOver);
            if (options.settings.update) summary += ", up to date " + std::to_string(upToDate);
            if (!incomplete.empty()) summary += ", incomplete " + std::to_string(incomplete.size());
            if (reporter.Excluded() != 0) summary += ", excluded " + std::to_string(reporter.Excluded());
            if (reporter.NotSettled() != 0) summary += ", not settled " + std::to_string(reporter.NotSettled());
            if (!silent.empty()) summary += ", one side silent " + std::to_string(silent.size());
            if (stopped) summary += ", " + stopText;
            if (dryRun) summary += " (dry run: nothing written)";
            reporter.Out(summary + " in " + seconds_text + " s\n");
            for (const auto& f : failures) reporter.Out((dryRun ? "  would fail: " : "  failed: ") + f + "\n");
            for (const auto& f : incomplete) reporter.Out("  incomplete: " + f + "\n");
            for (const auto& f : silent) reporter.Out("  one side silent: " + f + "\n");
        }
    }
    reporter.Flush();
    if (manifest) {
        if (const auto written = manifest->Finish(refused.size(), stopped); !written) {
            std::fprintf(stderr, "corvane2wav: cannot write the manifest '%s': %s\n", DisplayText(*options.manifest).c_str(),
                         DisplayText(written.Error().message).c_str());
            return kSomeFailed;
        }
    }
    if (const int outputError = reporter.OutputError(); outputError != 0) {
        std::fprintf(stderr, "corvane2wav: cannot write the report to standard output: %s\n",
                     platform::ErrorText(outputError).c_str());
        return kSomeFailed;
    }
    if (stopped) return kSomeFailed;
    if (failed != 0) return damaged == failed ? kAllDamaged : kSomeFailed;
    return kAllConverted;
}

} // namespace corvane::cli
