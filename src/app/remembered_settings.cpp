#include "app/remembered_settings.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/path.h"

namespace corvane::app {

namespace {

using convert::OutputEncoding;
using convert::OutputFormat;

// These names end up in the stored settings: renaming one makes values saved earlier unreadable,
// and they are then ignored.
constexpr std::array<std::pair<OutputEncoding, std::string_view>, 3> kEncodingNames{{
    {OutputEncoding::Pcm16, "pcm"},
    {OutputEncoding::ALaw, "alaw"},
    {OutputEncoding::MuLaw, "mulaw"},
}};
constexpr std::array<std::pair<OutputFormat, std::string_view>, 4> kFormatNames{{
    {OutputFormat::Wav, "wav"},
    {OutputFormat::Flac, "flac"},
    {OutputFormat::Opus, "opus"},
    {OutputFormat::Mp3, "mp3"},
}};

// Returns an empty string for a value not in the table; ReadEnum matches no name with it and so
// keeps its default.
template <typename E, std::size_t N>
std::string NameOf(const std::array<std::pair<E, std::string_view>, N>& names, E value) {
    for (const auto& [v, name] : names) {
        if (v == value) return std::string(name);
    }
    return {};
}

// The comparison is exact, so "FLAC" does not match "flac" and the value stays as it was.
template <typename E, std::size_t N>
void ReadEnum(const SettingsValues& values, const std::string& key,
              const std::array<std::pair<E, std::string_view>, N>& names, E& value) {
    const auto it = values.find(key);
    if (it == values.end()) return;
    for (const auto& [v, name] : names) {
        if (name == it->second) value = v;
    }
}

void ReadBool(const SettingsValues& values, const std::string& key, bool& value) {
    const auto it = values.find(key);
    // Only the two words that Bool writes are accepted; "1" or an empty text changes nothing.
    if (it != values.end() && (it->second == "true" || it->second == "false")) value = it->second == "true";
}

void ReadPath(const SettingsValues& values, const std::string& key, std::filesystem::path& value) {
    const auto it = values.find(key);
    // An entry that is present but empty is applied too and clears the path.
    if (it != values.end()) value = platform::Utf8ToPath(it->second);
}

std::string Bool(bool value) { return value ? "true" : "false"; }

} // namespace

SettingsValues ToSettingsValues(const DialogSettings& settings) {
    return {
        {"source", platform::PathToUtf8(settings.sourceFolder)},
        {"target", platform::PathToUtf8(settings.targetFolder)},
        {"mirror", Bool(settings.mirrorSubfolders)},
        {"mono", Bool(settings.monoOutput)},
        {"encoding", NameOf(kEncodingNames, settings.encoding)},
        {"format", NameOf(kFormatNames, settings.format)},
        {"split", Bool(settings.splitChannels)},
        {"update", Bool(settings.update)},
        {"allEncodings", Bool(settings.allEncodings)},
    };
}

void ApplySettingsValues(const SettingsValues& values, DialogSettings& settings) {
    ReadPath(values, "source", settings.sourceFolder);
    ReadPath(values, "target", settings.targetFolder);
    ReadBool(values, "mirror", settings.mirrorSubfolders);
    ReadBool(values, "mono", settings.monoOutput);
    ReadEnum(values, "encoding", kEncodingNames, settings.encoding);
    ReadEnum(values, "format", kFormatNames, settings.format);
    ReadBool(values, "split", settings.splitChannels);
    ReadBool(values, "update", settings.update);
    ReadBool(values, "allEncodings", settings.allEncodings);
}

} // namespace corvane::app
