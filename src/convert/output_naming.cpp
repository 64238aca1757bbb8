#include "convert/output_naming.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "platform/path.h"

namespace corvane::convert {

namespace {

// The extension an output of `format` takes in place of the recording's
// own; none for WAV, which keeps it.
std::filesystem::path ExtensionOf(OutputFormat format) {
    switch (format) {
    case OutputFormat::Wav: return {};
    case OutputFormat::Flac: return ".flac";
    case OutputFormat::Opus: return ".opus";
    case OutputFormat::Mp3: return ".mp3";
    }
    return {};
}

// "the channel name 'NAME' WHAT", built piece by piece.
std::string NameProblemText(std::string_view name, std::string_view what) {
    std::string text = "the channel name '";
    text.append(name);
    text.append("' ");
    text.append(what);
    return text;
}

// Why `name` cannot stand in a file name, or nothing.
std::optional<std::string> NameProblem(std::string_view name) {
    if (name.empty()) return std::string("a channel name is empty");
    if (name == "." || name == "..") return NameProblemText(name, "is no file name");
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\') return NameProblemText(name, "holds a path separator");
        if (byte < 0x20 || byte == 0x7F) return NameProblemText(name, "holds a control character");
        if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
            std::string what = "holds '";
            what.push_back(c);
            what.append("', which Windows does not allow in file names");
            return NameProblemText(name, what);
        }
    }
    if (name.back() == '.') return NameProblemText(name, "ends with a dot, which Windows drops from file names");
    if (name.back() == ' ') return NameProblemText(name, "ends with a space, which Windows drops from file names");
    return std::nullopt;
}

std::string Folded(std::string_view name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return folded;
}

} // namespace

OutputNaming::OutputNaming(const ConversionSettings& settings)
    : extension_(ExtensionOf(settings.format)), split_(settings.splitChannels), channelNames_(settings.channelNames) {}

std::optional<std::string> OutputNaming::ChannelNamesProblem(std::span<const std::string> names) {
    if (names.size() != 2) {
        std::string text = "two channel names are needed (first channel, second channel), not ";
        text.append(std::to_string(names.size()));
        return text;
    }
    for (const std::string& name : names) {
        if (auto problem = NameProblem(name)) return problem;
    }
    if (Folded(names[0]) == Folded(names[1])) {
        std::string text = "the two channel names '";
        text.append(names[0]).append("' and '").append(names[1]);
        text.append("' are the same (also where case does not count)");
        return text;
    }
    return std::nullopt;
}

std::string OutputNaming::ChannelName(unsigned channel) const {
    const std::string& name = channelNames_[channel == 2 ? 1 : 0];
    return name.empty() ? std::to_string(channel) : name;
}

std::filesystem::path OutputNaming::Name(const std::filesystem::path& fileName, unsigned channel) const {
    if (channel == 0) {
        std::filesystem::path name = fileName;
        if (!extension_.empty()) name.replace_extension(extension_);
        return name;
    }
    // A channel of a split recording: "-1" or "-2" (or the channel's
    // name) after the stem.
    std::filesystem::path name = fileName.stem();
    name += "-";
    name += platform::Utf8ToPath(ChannelName(channel));
    name += extension_.empty() ? fileName.extension() : extension_;
    return fileName.parent_path() / name;
}

std::filesystem::path OutputNaming::Primary(const std::filesystem::path& outputFolder,
                                            const std::filesystem::path& fileName) const {
    return outputFolder / Name(fileName, 0);
}

std::vector<std::filesystem::path> OutputNaming::Written(const std::filesystem::path& outputFolder,
                                                         const std::filesystem::path& fileName,
                                                         std::uint16_t channels) const {
    if (!Splits(channels)) return {Primary(outputFolder, fileName)};
    return {outputFolder / Name(fileName, 1), outputFolder / Name(fileName, 2)};
}

std::vector<std::filesystem::path> OutputNaming::Possible(const std::filesystem::path& outputFolder,
                                                          const std::filesystem::path& fileName) const {
    std::vector<std::filesystem::path> outputs{Primary(outputFolder, fileName)};
    if (split_) {
        for (auto& output : Written(outputFolder, fileName, 2)) outputs.push_back(std::move(output));
    }
    return outputs;
}

} // namespace corvane::convert
