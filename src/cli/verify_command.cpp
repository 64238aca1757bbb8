#include "cli/verify_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/console.h"
#include "cli/manifest.h"
#include "cli/progress_line.h"
#include "cli/report_text.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/stream_digest.h"

namespace corvane::cli {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kAllAsRecorded = 0;
constexpr int kSomeNotAsRecorded = 1;
constexpr int kUsageError = 2;

// What a manifest says of one file.
struct Expected {
    std::optional<std::uint64_t> bytes;
    std::optional<platform::Sha256Digest> sha256;
    std::optional<std::string> mtime; // "seconds.nanoseconds" since 1970
    // The line gave no digest of its own (a file found up to date): its time counts.
    bool byTime = false;
};

// One file as it stands now, read once.
struct FileState {
    std::string text; // its path as the manifest gives it (UTF-8 or not)
    bool wantDigest = false;
    bool wantTime = false;
    bool missing = false;
    std::string problem; // why it cannot be read, when it exists
    std::uint64_t bytes = 0;
    platform::Sha256Digest sha256{};
    std::string mtime;
};

enum class Verdict { Ok, Changed, Missing };

struct Entry {
    std::string source;
    std::size_t sourceFile = 0;
    Expected sourceExpected;
    std::vector<std::pair<std::size_t, Expected>> outputs;
    bool superseded = false; // a later line names the same recording
};

// The text of `name` in `object`: from "<name>_hex" when the name is not
// UTF-8, so that it comes back byte for byte.
std::optional<std::string> TextOf(const json& object, const std::string& name) {
    if (const auto hex = object.find(name + "_hex"); hex != object.end() && hex->is_string()) {
        const std::string& digits = hex->get_ref<const std::string&>();
        if (digits.size() % 2 != 0) return std::nullopt;
        std::string bytes;
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            unsigned value = 0;
            if (std::sscanf(digits.c_str() + i, "%2x", &value) != 1) return std::nullopt;
            bytes.push_back(static_cast<char>(value));
        }
        return bytes;
    }
    const auto text = object.find(name);
    if (text == object.end() || !text->is_string()) return std::nullopt;
    return text->get<std::string>();
}

Expected ExpectedOf(const json& object, const std::string& bytes, const std::string& sha, const std::string& mtime) {
    Expected expected;
    if (const auto it = object.find(bytes); it != object.end() && it->is_number_unsigned()) {
        expected.bytes = it->get<std::uint64_t>();
    }
    if (const auto it = object.find(sha); it != object.end() && it->is_string()) {
        platform::Sha256Digest digest{};
        if (platform::ParseHex(it->get<std::string>(), digest)) expected.sha256 = digest;
    }
    expected.byTime = !expected.sha256;
    if (const auto it = object.find(mtime + "_ns"); it != object.end() && it->is_string()) {
        expected.mtime = it->get<std::string>();
    }
    return expected;
}

// The recordings of the manifests, and the files they name (each once).
class Inventory {
public:
    // The manifest's lines; the problem when it cannot be read or is none.
    std::optional<std::string> Read(const std::string& manifest) {
        std::ifstream in(platform::Utf8ToPath(manifest), std::ios::binary);
        if (!in) return "cannot read the manifest '" + manifest + "'";
        std::string text;
        std::size_t number = 0;
        bool marked = false, ended = false;
        while (std::getline(in, text)) {
            ++number;
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (text.empty()) continue;
            const json line = json::parse(text, nullptr, false);
            const auto where = "manifest '" + manifest + "' line " + std::to_string(number);
            if (!line.is_object()) return where + ": not a JSON object";
            if (!marked) {
                if (line.value("manifest", std::string()) != kManifestMark) {
                    return "'" + manifest + "' is not a corvane2wav manifest (its first line names none)";
                }
                marked = true;
                continue;
            }
            if (line.contains("totals")) {
                ended = true;
                continue;
            }
            if (auto problem = AddEntry(line)) return where + ": " + *problem;
        }
        if (!marked) return "'" + manifest + "' is not a corvane2wav manifest (it is empty)";
        // What it holds is checked all the same: the recordings it names were placed.
        if (!ended) {
            std::fprintf(stderr, "corvane2wav verify: %s: no totals line: the run that wrote it did not end\n",
                         DisplayText(manifest).c_str());
        }
        return std::nullopt;
    }

    std::vector<Entry>& Entries() { return entries_; }
    std::vector<FileState>& Files() { return files_; }

private:
    std::optional<std::string> AddEntry(const json& line) {
        const auto source = TextOf(line, "source");
        if (!source) return "no source path";
        const auto earlier = bySource_.find(*source);
        const Entry* before = earlier != bySource_.end() ? &entries_[earlier->second] : nullptr;
        Entry entry;
        entry.source = *source;
        entry.sourceExpected = ExpectedOf(line, "source_bytes", "source_sha256", "source_mtime");
        if (before != nullptr) InheritDigest(entry.sourceExpected, before->sourceFile, before->sourceExpected, *source);
        entry.sourceFile = FileFor(*source, entry.sourceExpected);
        const auto outputs = line.find("outputs");
        if (outputs == line.end() || !outputs->is_array()) return "no outputs";
        for (const json& output : *outputs) {
            if (!output.is_object()) return "an output that is no object";
            const auto path = TextOf(output, "path");
            if (!path) return "an output without its path";
            Expected expected = ExpectedOf(output, "bytes", "sha256", "mtime");
            if (before != nullptr) {
                for (const auto& [file, earlierExpected] : before->outputs) InheritDigest(expected, file, earlierExpected, *path);
            }
            entry.outputs.emplace_back(FileFor(*path, expected), expected);
        }
        if (before != nullptr) entries_[earlier->second].superseded = true;
        bySource_[*source] = entries_.size();
        entries_.push_back(std::move(entry));
        return std::nullopt;
    }

    // A night that found a file up to date records its size and time only;
    // the digest an earlier line gave the same file, at the same size, still
    // holds for it then.
    void InheritDigest(Expected& expected, std::size_t earlierFile, const Expected& earlier, const std::string& text) {
        if (expected.sha256 || !earlier.sha256 || files_[earlierFile].text != text) return;
        if (expected.bytes && earlier.bytes && *expected.bytes == *earlier.bytes) expected.sha256 = earlier.sha256;
    }

    std::size_t FileFor(const std::string& text, const Expected& expected) {
        auto [it, added] = byPath_.try_emplace(text, files_.size());
        if (added) {
            FileState file;
            file.text = text;
            files_.push_back(std::move(file));
        }
        FileState& file = files_[it->second];
        file.wantDigest = file.wantDigest || expected.sha256.has_value();
        file.wantTime = file.wantTime || (expected.byTime && expected.mtime.has_value());
        return it->second;
    }

    std::vector<Entry> entries_;
    std::vector<FileState> files_;
    std::map<std::string, std::size_t> bySource_;
    std::map<std::string, std::size_t> byPath_;
};

std::string TimeText(platform::FileTime time) {
    const UnixTime unix = UnixTimeOf(time);
    std::string digits = std::to_string(unix.nanoseconds);
    return std::to_string(unix.seconds) + "." + std::string(9 - digits.size(), '0') + digits;
}

// Reads one file: its size, and its digest or time when the manifest has one.
void Examine(FileState& file) {
    const fs::path path = platform::Utf8ToPath(file.text);
    auto opened = platform::InputFile::Open(path);
    if (!opened) {
        const int code = opened.Error().code;
        if (code == ENOENT || code == ENOTDIR) {
            file.missing = true;
        } else {
            file.problem = opened.Error().message;
        }
        return;
    }
    try {
        if (file.wantTime) file.mtime = TimeText(opened->ModificationTime());
        if (file.wantDigest) {
            platform::StreamDigest digest;
            const platform::FileDigest read = platform::DigestToEnd(*opened, digest);
            file.bytes = read.bytes;
            file.sha256 = read.sha256;
        } else {
            file.bytes = opened->Size();
        }
    } catch (const platform::FileError& e) {
        file.problem = platform::ErrorText(e.Code());
    }
}

Verdict Judge(const FileState& file, const Expected& expected) {
    if (file.missing || !file.problem.empty()) return Verdict::Missing;
    if (expected.bytes && *expected.bytes != file.bytes) return Verdict::Changed;
    if (expected.sha256 && *expected.sha256 != file.sha256) return Verdict::Changed;
    if (expected.byTime && expected.mtime && *expected.mtime != file.mtime) return Verdict::Changed;
    return Verdict::Ok;
}

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Changed: return "changed";
    case Verdict::Missing: return "missing";
    case Verdict::Ok: break;
    }
    return "ok";
}

} // namespace

int RunVerify(const VerifyOptions& options, const std::atomic<bool>& stopRequested) {
    const auto started = std::chrono::steady_clock::now();
    Inventory inventory;
    for (const std::string& manifest : options.manifests) {
        if (auto problem = inventory.Read(manifest)) {
            std::fprintf(stderr, "corvane2wav verify: %s\n", DisplayText(*problem).c_str());
            return kUsageError;
        }
    }
    std::vector<FileState>& files = inventory.Files();
    const unsigned jobs = std::max(1u, options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency());

    // Each file once, `jobs` at a time; the calling thread draws the progress.
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<std::uint64_t> bytes{0};
    std::vector<char> examined(files.size(), 0);
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < std::min<std::size_t>(jobs, std::max<std::size_t>(files.size(), 1)); ++j) {
        workers.emplace_back([&] {
            while (!stopRequested.load()) {
                const std::size_t i = next.fetch_add(1);
                if (i >= files.size()) break;
                Examine(files[i]);
                examined[i] = 1;
                bytes += files[i].bytes;
                ++done;
            }
        });
    }
    ProgressDrawing progress(options.json ? ProgressLine::None : ProgressLineOnStandardError());
    if (progress.Shown()) {
        while (done.load() < files.size() && !stopRequested.load()) {
            ProgressFigures figures;
            figures.done = done.load();
            figures.found = files.size();
            figures.foundAll = true;
            const std::size_t current = std::min(next.load(), files.size() - 1);
            figures.name = DisplayText(files[current].text);
            figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            figures.bytes = bytes.load();
            progress.Draw(figures);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    for (std::thread& worker : workers) worker.join();
    progress.Clear();
    const bool stopped = stopRequested.load() && done.load() < files.size();

    std::size_t recordings = 0, ok = 0, changed = 0, missing = 0, unchecked = 0;
    std::string out;
    const auto emit = [&](const std::string& text) { out += text; };
    for (const Entry& entry : inventory.Entries()) {
        if (entry.superseded) continue;
        ++recordings;
        bool all = examined[entry.sourceFile] != 0;
        for (const auto& [file, expected] : entry.outputs) all = all && examined[file] != 0;
        if (!all) {
            ++unchecked;
            continue;
        }
        const Verdict source = Judge(files[entry.sourceFile], entry.sourceExpected);
        std::vector<Verdict> outputs;
        for (const auto& [file, expected] : entry.outputs) outputs.push_back(Judge(files[file], expected));
        const auto any = [&](Verdict v) {
            return source == v || std::find(outputs.begin(), outputs.end(), v) != outputs.end();
        };
        const Verdict overall = any(Verdict::Missing) ? Verdict::Missing
                                : any(Verdict::Changed) ? Verdict::Changed
                                                        : Verdict::Ok;
        (overall == Verdict::Ok ? ok : overall == Verdict::Changed ? changed : missing) += 1;
        if (options.json) {
            JsonObject line;
            AddText(line, "source", entry.source);
            line["status"] = VerdictName(overall);
            line["source_status"] = VerdictName(source);
            auto list = JsonObject::array();
            for (std::size_t k = 0; k < outputs.size(); ++k) {
                JsonObject output;
                AddText(output, "path", files[entry.outputs[k].first].text);
                output["status"] = VerdictName(outputs[k]);
                list.push_back(std::move(output));
            }
            line["outputs"] = std::move(list);
            emit(JsonText(line) + "\n");
            continue;
        }
        if (overall == Verdict::Ok && !options.verbose) continue;
        // "missing (source), changed (output /out/a.wav)".
        std::string text;
        for (const Verdict kind : {Verdict::Missing, Verdict::Changed}) {
            std::vector<std::string> which;
            if (source == kind) {
                which.push_back(files[entry.sourceFile].problem.empty()
                                    ? std::string("source")
                                    : "source: " + DisplayText(files[entry.sourceFile].problem));
            }
            for (std::size_t k = 0; k < outputs.size(); ++k) {
                if (outputs[k] != kind) continue;
                const FileState& file = files[entry.outputs[k].first];
                which.push_back("output " + DisplayText(file.text) +
                                (file.problem.empty() ? std::string() : ": " + DisplayText(file.problem)));
            }
            if (which.empty()) continue;
            std::string joined;
            for (const std::string& w : which) joined += (joined.empty() ? "" : ", ") + w;
            text += (text.empty() ? "" : ", ") + std::string(VerdictName(kind)) + " (" + joined + ")";
        }
        emit(DisplayText(entry.source) + ": " + (text.empty() ? "ok" : text) + "\n");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char secondsText[32];
    if (options.json) {
        JsonObject summary;
        summary["recordings"] = recordings;
        summary["ok"] = ok;
        summary["changed"] = changed;
        summary["missing"] = missing;
        summary["not_checked"] = unchecked;
        summary["files"] = files.size();
        summary["bytes"] = bytes.load();
        summary["stopped"] = stopped;
        std::snprintf(secondsText, sizeof secondsText, "%.3f", seconds);
        std::string text = JsonText(summary);
        text.insert(text.size() - 1, std::string(",\"seconds\":") + secondsText);
        emit("{\"summary\":" + text + "}\n");
    } else {
        std::snprintf(secondsText, sizeof secondsText, "%.1f", seconds);
        std::string summary = "verified " + std::to_string(recordings - unchecked) + " recordings (" +
                              std::to_string(files.size()) + " files) in " + secondsText + " s: ok " +
                              std::to_string(ok) + ", changed " + std::to_string(changed) + ", missing " +
                              std::to_string(missing);
        if (stopped) summary += ", stopped, " + std::to_string(unchecked) + " not checked";
        emit(summary + "\n");
    }
    std::fputs(out.c_str(), stdout);
    if (const int error = FlushStandardOutput(); error != 0) {
        std::fprintf(stderr, "corvane2wav verify: cannot write the report to standard output: %s\n",
                     platform::ErrorText(error).c_str());
        return kSomeNotAsRecorded;
    }
    return ok == recordings && !stopped ? kAllAsRecorded : kSomeNotAsRecorded;
}

} // namespace corvane::cli
