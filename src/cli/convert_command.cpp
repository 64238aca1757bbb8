#include "cli/convert_command.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/engine.h"
#include "batch/walk.h"

namespace corvane::cli {

namespace {

namespace fs = std::filesystem;
using batch::Candidate;
using batch::JobResult;
using convert::ConvertOutcome;
using convert::OutputEncoding;

constexpr int kAllConverted = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "Usage: corvane2wav [options] SOURCE TARGET\n"
    "       corvane2wav decode --codec g729a|g7231 INPUT OUTPUT.wav\n"
    "\n"
    "Converts call recordings (RIFF/WAVE with G.729A or G.723.1 speech, one or two\n"
    "channels) into standard WAV files. SOURCE is a folder, walked with all its\n"
    "sub-folders, or one recording. TARGET is the output folder (created when\n"
    "missing) or, for a single recording, the output file. Every file whose\n"
    "extension contains \"wav\" is a candidate; outputs keep the source's name.\n"
    "\n"
    "Options:\n"
    "  -r, --mirror             recreate SOURCE's sub-folders under TARGET\n"
    "  -m, --mono               mix two-channel recordings down to one channel\n"
    "  -e, --encoding ENC       pcm (16-bit, default), alaw or ulaw\n"
    "  -j, --jobs N             files converted at once (default: number of cores)\n"
    "      --files-from LIST    convert only the paths listed in LIST, one per line,\n"
    "                           relative to SOURCE (\"-\" reads standard input)\n"
    "  -q, --quiet              print nothing but failures\n"
    "  -v, --verbose            print every file as it is done\n"
    "      --json               one JSON object per file and a summary on standard\n"
    "                           output, nothing else there\n"
    "  -h, --help               show this help\n"
    "      --version            show the version\n"
    "\n"
    "Exit status: 0 every candidate converted (files that are not G.729A or G.723.1\n"
    "recordings are passed over), 1 at least one failed, 2 bad usage or SOURCE\n"
    "unreadable.\n";

struct Options {
    convert::ConversionSettings settings;
    unsigned jobs = 0;
    std::optional<std::string> filesFrom;
    bool quiet = false;
    bool verbose = false;
    bool json = false;
    std::vector<std::string> paths;
};

int UsageError(const std::string& message) {
    std::fprintf(stderr, "corvane2wav: %s\nTry 'corvane2wav --help'.\n", message.c_str());
    return kUsageError;
}

// Parses the options; a message on error.
std::optional<std::string> Parse(std::span<const std::string_view> args, Options& options) {
    bool onlyPaths = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string_view> inlineValue;
        if (!onlyPaths && arg.starts_with("--") && arg.find('=') != std::string_view::npos) {
            inlineValue = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
        } else if (!onlyPaths && arg.size() > 2 && (arg.starts_with("-j") || arg.starts_with("-e"))) {
            inlineValue = arg.substr(2); // -j4, -ealaw
            arg = arg.substr(0, 2);
        }
        auto value = [&](std::string_view& out) -> bool {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string_view v;
        if (onlyPaths || arg == "-" || !arg.starts_with("-")) {
            options.paths.emplace_back(args[i]);
        } else if (arg == "--") {
            onlyPaths = true;
        } else if (arg == "-r" || arg == "--mirror") {
            options.settings.mirrorSubfolders = 1;
        } else if (arg == "-m" || arg == "--mono") {
            options.settings.monoOutput = 1;
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "-v" || arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "-e" || arg == "--encoding") {
            if (!value(v)) return "option " + std::string(arg) + " needs a value";
            if (v == "pcm") {
                options.settings.encoding = OutputEncoding::Pcm16;
            } else if (v == "alaw") {
                options.settings.encoding = OutputEncoding::ALaw;
            } else if (v == "ulaw" || v == "mulaw") {
                options.settings.encoding = OutputEncoding::MuLaw;
            } else {
                return "unknown encoding '" + std::string(v) + "' (pcm, alaw or ulaw)";
            }
        } else if (arg == "-j" || arg == "--jobs") {
            unsigned jobs = 0;
            if (!value(v)) return "option " + std::string(arg) + " needs a value";
            const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), jobs);
            if (error != std::errc{} || end != v.data() + v.size() || jobs == 0 || jobs > 1024) {
                return "--jobs needs a number from 1 to 1024";
            }
            options.jobs = jobs;
        } else if (arg == "--files-from") {
            if (!value(v)) return "option --files-from needs a value";
            options.filesFrom = std::string(v);
        } else {
            return "unknown option '" + std::string(arg) + "'";
        }
    }
    if (options.paths.size() != 2) return "expected SOURCE and TARGET";
    return std::nullopt;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

const char* OutcomeName(ConvertOutcome outcome) {
    switch (outcome) {
    case ConvertOutcome::Converted: return "converted";
    case ConvertOutcome::NotARecording: return "passed-over";
    case ConvertOutcome::Failed: break;
    }
    return "failed";
}

// Reads LIST: paths relative to SOURCE. Paths that would leave SOURCE (or,
// mirrored, TARGET) are refused.
std::optional<std::vector<Candidate>> ListedCandidates(const std::string& list, const fs::path& source,
                                                       const fs::path& target, bool mirror,
                                                       std::vector<std::pair<std::string, std::string>>& refused) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (list != "-") {
        file.open(list);
        if (!file) return std::nullopt;
        in = &file;
    }
    std::vector<Candidate> candidates;
    std::string line;
    while (std::getline(*in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const fs::path relative = fs::path(line).lexically_normal();
        if (relative.is_absolute() || relative.empty() || *relative.begin() == ".." || !relative.has_filename()) {
            refused.emplace_back(line, "listed path is not inside SOURCE");
            continue;
        }
        const fs::path sourcePath = source / relative;
        fs::path folder = target;
        if (mirror) folder /= relative.parent_path();
        std::error_code error;
        const bool regular = fs::is_regular_file(sourcePath, error) || !fs::exists(sourcePath, error);
        candidates.push_back(Candidate{sourcePath, relative.filename(), folder, regular});
    }
    return candidates;
}

class Reporter {
public:
    Reporter(const Options& options, const std::vector<Candidate>& candidates)
        : options_(options), candidates_(candidates), start_(std::chrono::steady_clock::now()),
          progress_(!options.quiet && !options.json && ::isatty(STDERR_FILENO)) {}

    void Started(std::size_t index) {
        current_ = index;
        Redraw();
    }

    void Finished(std::size_t index, const JobResult& result) {
        ++done_;
        inputBytes_ += result.report.inputBytes;
        const Candidate& c = candidates_[index];
        const fs::path output = c.outputFolder / c.fileName;
        if (options_.json) {
            std::printf("{\"source\":%s,\"output\":%s,\"status\":\"%s\",\"reason\":%s,\"input_bytes\":%llu,"
                        "\"output_bytes\":%llu,\"decoder_warnings\":%u}\n",
                        JsonString(c.sourcePath.string()).c_str(), JsonString(output.string()).c_str(),
                        OutcomeName(result.report.outcome), JsonString(result.report.reason).c_str(),
                        static_cast<unsigned long long>(result.report.inputBytes),
                        static_cast<unsigned long long>(result.report.outputBytes), result.report.decoderWarnings);
            std::fflush(stdout);
        } else if (options_.verbose) {
            ClearProgress();
            std::printf("%s: %s%s%s\n", c.sourcePath.c_str(), OutcomeName(result.report.outcome),
                        result.report.reason.empty() ? "" : ": ", result.report.reason.c_str());
        } else if (options_.quiet && result.report.outcome == ConvertOutcome::Failed) {
            ClearProgress();
            std::fprintf(stderr, "%s: failed: %s\n", c.sourcePath.c_str(), result.report.reason.c_str());
        }
        Redraw();
    }

    void ClearProgress() {
        if (progress_ && drawn_) {
            std::fputs("\r\033[K", stderr);
            drawn_ = false;
        }
    }

    void Redraw() {
        if (!progress_) return;
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0.0;
        const double mbps = seconds > 0 ? static_cast<double>(inputBytes_) / seconds / 1e6 : 0.0;
        std::string name = current_ < candidates_.size() ? candidates_[current_].fileName.string() : "";
        if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
        std::fprintf(stderr, "\r\033[K[%zu/%zu] %s  %.1f files/s, %.2f MB/s", done_, candidates_.size(), name.c_str(),
                     rate, mbps);
        std::fflush(stderr);
        drawn_ = true;
    }

private:
    const Options& options_;
    const std::vector<Candidate>& candidates_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
    bool progress_;
    bool drawn_ = false;
    std::size_t done_ = 0;
    std::size_t current_ = 0;
    std::uint64_t inputBytes_ = 0;
};

} // namespace

void PrintUsage() { std::fputs(kUsage, stdout); }

int RunConvert(std::span<const std::string_view> args, const std::atomic<bool>& stopRequested) {
    Options options;
    if (const auto error = Parse(args, options)) return UsageError(*error);
    if (options.jobs == 0) options.jobs = std::max(1u, std::thread::hardware_concurrency());

    const fs::path source = options.paths[0];
    fs::path target = options.paths[1];
    std::error_code error;
    if (!fs::exists(source, error)) return UsageError("cannot read SOURCE '" + source.string() + "'");

    std::vector<Candidate> candidates;
    std::vector<std::pair<std::string, std::string>> refused;
    if (!fs::is_directory(source, error)) {
        if (options.filesFrom) return UsageError("--files-from needs a SOURCE folder");
        // One recording: TARGET is a folder when it is one or ends in a
        // separator, the output file otherwise.
        const bool targetIsFolder = fs::is_directory(target, error) || !target.has_filename();
        const fs::path folder = targetIsFolder ? target : (target.has_parent_path() ? target.parent_path() : ".");
        const fs::path name = targetIsFolder ? source.filename() : target.filename();
        candidates.push_back(Candidate{source, name, folder, fs::is_regular_file(source, error)});
    } else if (options.filesFrom) {
        auto listed = ListedCandidates(*options.filesFrom, source, target, options.settings.mirrorSubfolders != 0,
                                       refused);
        if (!listed) return UsageError("cannot read the list '" + *options.filesFrom + "'");
        candidates = std::move(*listed);
    } else {
        // A folder that cannot be listed may hide recordings: it counts as a failure.
        const bool listed = batch::VisitCandidates(
            source, target, options.settings.mirrorSubfolders != 0, stopRequested,
            [&](const Candidate& candidate) { candidates.push_back(candidate); },
            [&](const fs::path& folder, const std::string& reason) { refused.emplace_back(folder.string(), reason); });
        if (!listed) return UsageError("cannot read SOURCE '" + source.string() + "'");
    }
    if (fs::is_directory(source, error) && !fs::is_directory(target, error)) {
        fs::create_directories(target, error);
        if (error) return UsageError("cannot create TARGET '" + target.string() + "': " + error.message());
    }

    Reporter reporter(options, candidates);
    const auto started = std::chrono::steady_clock::now();
    const auto results = batch::ConvertAll(
        candidates, options.settings, options.jobs, stopRequested,
        {[&](std::size_t i) { reporter.Started(i); }, [&](std::size_t i, const JobResult& r) { reporter.Finished(i, r); }});
    reporter.ClearProgress();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::size_t converted = 0, failed = refused.size(), passedOver = 0, notStarted = 0;
    std::vector<std::string> failures;
    std::vector<std::string> collisions;
    for (const auto& [line, reason] : refused) failures.push_back(line + ": " + reason);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const JobResult& r = results[i];
        if (!r.started) {
            ++notStarted;
            continue;
        }
        if (r.sameOutputAs != 0) {
            collisions.push_back((candidates[i].outputFolder / candidates[i].fileName).string() + ": written from " +
                                 candidates[r.sameOutputAs - 1].sourcePath.string() + ", then from " +
                                 candidates[i].sourcePath.string() + " (the later one is kept)");
        }
        switch (r.report.outcome) {
        case ConvertOutcome::Converted: ++converted; break;
        case ConvertOutcome::NotARecording: ++passedOver; break;
        case ConvertOutcome::Failed:
            ++failed;
            failures.push_back(candidates[i].sourcePath.string() + ": " + r.report.reason);
            break;
        }
    }
    const bool stopped = notStarted != 0;

    if (options.json) {
        for (const auto& [line, reason] : refused) {
            std::printf("{\"source\":%s,\"status\":\"failed\",\"reason\":%s}\n", JsonString(line).c_str(),
                        JsonString(reason).c_str());
        }
        std::printf("{\"summary\":{\"converted\":%zu,\"failed\":%zu,\"passed_over\":%zu,\"not_started\":%zu,"
                    "\"same_output\":%zu,\"seconds\":%.3f}}\n",
                    converted, failed, passedOver, notStarted, collisions.size(), seconds);
    } else {
        FILE* out = options.quiet ? stderr : stdout;
        if (!options.quiet || !collisions.empty()) {
            for (const auto& c : collisions) std::fprintf(out, "same output: %s\n", c.c_str());
        }
        if (options.quiet) {
            for (const auto& [line, reason] : refused) std::fprintf(stderr, "%s: failed: %s\n", line.c_str(), reason.c_str());
        } else {
            std::printf("converted %zu, failed %zu, passed over %zu", converted, failed, passedOver);
            if (stopped) std::printf(", not started %zu (stopped)", notStarted);
            std::printf(" in %.1f s\n", seconds);
            for (const auto& f : failures) std::printf("  failed: %s\n", f.c_str());
        }
    }
    std::fflush(stdout);
    if (failed != 0 || stopped) return kSomeFailed;
    return kAllConverted;
}

} // namespace corvane::cli
