#include "cli/pipe_output.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "batch/run_feed.h"
#include "cli/report_text.h"
#include "convert/recording.h"
#include "platform/file.h"
#include "platform/path.h"

namespace corvane::cli {

namespace {

namespace fs = std::filesystem;

constexpr int kWritten = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

int Say(const std::string& message, int status) {
    std::fprintf(stderr, "corvane2wav: %s\n", DisplayText(message).c_str());
    return status;
}

// A folder of its own in the system's temporary folder, removed with all it
// holds when it goes.
class ScratchFolder {
public:
    static std::optional<ScratchFolder> Make() {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error) return std::nullopt;
        std::random_device random;
        for (int attempt = 0; attempt < 16; ++attempt) {
            const fs::path path = base / ("corvane2wav-pipe-" + std::to_string(random()));
            if (fs::create_directory(path, error)) return ScratchFolder(path);
        }
        return std::nullopt;
    }
    ScratchFolder(ScratchFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ScratchFolder& operator=(ScratchFolder&&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    explicit ScratchFolder(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// Copies the file at `path` to standard output; the error number of a
// failure, or 0.
int CopyToStandardOutput(const fs::path& path) {
    auto opened = platform::InputFile::Open(path);
    if (!opened) return opened.Error().code != 0 ? opened.Error().code : EIO;
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::vector<std::uint8_t> buffer(64 * 1024);
    try {
        for (;;) {
            const std::size_t got = opened->Read(buffer);
            if (got == 0) break;
            if (std::fwrite(buffer.data(), 1, got, stdout) != got) return errno != 0 ? errno : EIO;
        }
    } catch (const platform::FileError& e) {
        return e.Code() != 0 ? e.Code() : EIO;
    }
    if (std::fflush(stdout) != 0) return errno != 0 ? errno : EIO;
    return 0;
}

} // namespace

int RunToStandardOutput(const ConvertOptions& options) {
    const fs::path source = platform::Utf8ToPath(options.source);
    if (batch::KindOfSource(source) != batch::SourceKind::Recording) {
        return Say("TARGET '-' (standard output) takes one recording as SOURCE, not '" + options.source + "'",
                   kUsageError);
    }
    std::optional<ScratchFolder> scratch = ScratchFolder::Make();
    if (!scratch) return Say("cannot make a folder for the output in the temporary folder", kFailed);
    convert::ConversionSettings settings = options.settings;
    settings.update = false;
    settings.keepTime = false;
    const convert::ConvertReport report = convert::ConvertRecording(source, source.filename(), scratch->Path(), settings);
    if (!report.Converted() || report.outputs.size() != 1) {
        return Say(options.source + ": " + (report.reason.empty() ? "not converted" : report.reason), kFailed);
    }
    if (const int error = CopyToStandardOutput(report.outputs.front()); error != 0) {
        return Say("cannot write the output to standard output: " + platform::ErrorText(error), kFailed);
    }
    return kWritten;
}

} // namespace corvane::cli
