#include "convert/output_naming.h"

#include <string>
#include <utility>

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

} // namespace

OutputNaming::OutputNaming(const ConversionSettings& settings)
    : extension_(ExtensionOf(settings.format)), split_(settings.splitChannels) {}

std::filesystem::path OutputNaming::Name(const std::filesystem::path& fileName, unsigned channel) const {
    if (channel == 0) {
        std::filesystem::path name = fileName;
        if (!extension_.empty()) name.replace_extension(extension_);
        return name;
    }
    // A channel of a split recording: "-1" or "-2" after the stem.
    std::filesystem::path name = fileName.stem();
    name += "-";
    name += std::to_string(channel);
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
