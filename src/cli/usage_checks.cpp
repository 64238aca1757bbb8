#include "cli/usage_checks.h"

#include <array>
#include <string_view>

#include "platform/file.h"
#include "platform/path.h"

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

struct FormatName {
    std::string_view extension; // lower case
    std::string_view name;      // as -f takes it
    convert::OutputFormat format;
};

constexpr std::array kFormats{
    FormatName{".wav", "wav", convert::OutputFormat::Wav},
    FormatName{".flac", "flac", convert::OutputFormat::Flac},
    FormatName{".opus", "opus", convert::OutputFormat::Opus},
    FormatName{".mp3", "mp3", convert::OutputFormat::Mp3},
};

const FormatName* FormatOfExtension(const fs::path& file) {
    std::string extension = platform::PathToUtf8(file.extension());
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const FormatName& format : kFormats) {
        if (format.extension == extension) return &format;
    }
    return nullptr;
}

const FormatName& NameOf(convert::OutputFormat format) {
    for (const FormatName& name : kFormats) {
        if (name.format == format) return name;
    }
    return kFormats.front();
}

fs::path Normal(const fs::path& path) {
    std::error_code error;
    fs::path normal = fs::weakly_canonical(path, error);
    if (error) normal = fs::absolute(path, error).lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

} // namespace

std::string CannotReadSource(const fs::path& source, const std::string& reason) {
    return "cannot read SOURCE '" + platform::PathToUtf8(source) + "'" + (reason.empty() ? "" : ": " + reason);
}

std::optional<std::string> SameFolder(const fs::path& source, const fs::path& target) {
    const auto identity = platform::IdentityOf(source);
    const bool same = (identity && identity == platform::IdentityOf(target)) || Normal(source) == Normal(target);
    if (!same) return std::nullopt;
    return "SOURCE and TARGET are the same folder ('" + platform::PathToUtf8(target) +
           "'): the outputs would be written among the recordings; give another TARGET";
}

std::optional<std::string> TakeFormatOfSingleOutput(const fs::path& target, ConvertOptions& options) {
    const FormatName* named = FormatOfExtension(target.filename());
    if (named == nullptr) return std::nullopt;
    convert::ConversionSettings& settings = options.settings;
    const std::string shown = platform::PathToUtf8(target);
    if (options.formatGiven) {
        if (named->format == settings.format) return std::nullopt;
        const FormatName& given = NameOf(settings.format);
        return "--format " + std::string(given.name) + " contradicts TARGET '" + shown + "' (a " +
               std::string(named->extension) + " name): leave out --format, or give TARGET the extension " +
               std::string(given.extension);
    }
    if (named->format == settings.format) return std::nullopt;
    if (!convert::OutputFormatAvailable(named->format)) {
        return "TARGET '" + shown + "' asks for --format " + std::string(named->name) +
               ", which is not available: this build writes WAV only (no libsndfile)";
    }
    if (options.encodingGiven) {
        return "--encoding applies to WAV output only, not to TARGET '" + shown + "' (" +
               std::string(named->name) + ")";
    }
    settings.format = named->format;
    return std::nullopt;
}

} // namespace corvane::cli
