#include "convert/wave_writer.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "platform/folder.h"

namespace corvane::convert {

namespace {

void Put16(std::span<std::uint8_t> at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::span<std::uint8_t> at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutTag(std::span<std::uint8_t> at, const char (&tag)[5]) { std::memcpy(at.data(), tag, 4); }

// A hidden name in the output folder, derived from the final one and unique
// among writers running at once (other threads or other processes).
std::filesystem::path TemporaryNameFor(const std::filesystem::path& path, std::uint32_t salt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", salt);
    std::string name(1, '.');
    name.append(path.filename().native());
    // Keep the name within the usual 255-byte limit of a folder entry.
    constexpr std::size_t kMaxName = 255;
    if (name.size() + std::strlen(suffix) > kMaxName) name.resize(kMaxName - std::strlen(suffix));
    name.append(suffix);
    return path.parent_path() / name;
}

} // namespace

bool CreateFolderPath(const std::filesystem::path& path) {
    const std::string& text = path.native();
    constexpr char kSeparator = std::filesystem::path::preferred_separator;
    std::size_t i = 0;
    for (;;) {
        if (i + 1 >= text.size()) break;
        const std::size_t next = text.find(kSeparator, i + 1);
        if (next == std::string::npos) break;
        platform::CreateFolder(text.substr(0, next));
        i = next;
    }
    return platform::CreateFolder(path);
}

WaveFileWriter::~WaveFileWriter() { Discard(); }

void WaveFileWriter::Discard() {
    if (!file_) return;
    file_.reset(); // closes without rewriting the header
    platform::RemoveFile(temporaryPath_);
    temporaryPath_.clear();
}

bool WaveFileWriter::Open(const std::filesystem::path& folder, const std::filesystem::path& path) {
    CreateFolderPath(folder);
    Discard();
    failed_ = false;
    openError_ = 0;

    std::random_device entropy;
    for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
        std::filesystem::path candidate = TemporaryNameFor(path, entropy());
        int error = 0;
        file_ = platform::OutputFile::CreateNew(candidate, &error);
        if (file_) {
            temporaryPath_ = std::move(candidate);
        } else if (error != EEXIST) {
            openError_ = error;
            return false;
        }
    }
    if (!file_) {
        openError_ = EEXIST;
        return false;
    }
    finalPath_ = path;

    header_.fill(0);
    PutTag(std::span(header_).subspan(0, 4), "RIFF");
    PutTag(std::span(header_).subspan(8, 4), "WAVE");
    PutTag(std::span(header_).subspan(12, 4), "fmt ");
    Put32(std::span(header_).subspan(16, 4), 16);
    PutTag(std::span(header_).subspan(36, 4), "data");
    dataSize_ = 0;
    SetSizes();
    try {
        file_->Write(header_);
    } catch (...) {
        Discard();
        throw;
    }
    return true;
}

void WaveFileWriter::SetSizes() {
    Put32(std::span(header_).subspan(4, 4), 36u + dataSize_);
    Put32(std::span(header_).subspan(40, 4), dataSize_);
}

void WaveFileWriter::SetFormat(const WaveFormat& format) {
    auto h = std::span(header_);
    Put16(h.subspan(20, 2), format.formatTag);
    Put16(h.subspan(22, 2), format.channels);
    Put32(h.subspan(24, 4), format.samplesPerSecond);
    Put32(h.subspan(28, 4), format.averageBytesPerSecond);
    Put16(h.subspan(32, 2), format.blockAlign);
    Put16(h.subspan(34, 2), format.bitsPerSample);
}

bool WaveFileWriter::Write(std::span<const std::uint8_t> data, bool finish) {
    if (!file_) return false;
    // The sizes are 32-bit fields: an output that would outgrow them cannot
    // be described by its header and is refused rather than written wrongly.
    constexpr std::uint64_t kLargestData = 0xFFFFFFFFull - 36;
    if (dataSize_ + static_cast<std::uint64_t>(data.size()) > kLargestData) {
        failed_ = true;
    } else {
        dataSize_ += static_cast<std::uint32_t>(data.size());
        SetSizes();
    }
    if (!failed_) {
        try {
            if (!data.empty()) file_->Write(data);
            if (finish) {
                file_->Seek(0);
                file_->Write(header_);
                file_->Sync();
                file_->Close();
            }
        } catch (const platform::FileError&) {
            failed_ = true;
        }
    }
    if (!finish) return !failed_;

    // Put the complete file in place, or leave no trace of it.
    const bool placed = !failed_ && platform::RenameOver(temporaryPath_, finalPath_);
    if (placed) {
        file_.reset();
        temporaryPath_.clear();
    } else {
        Discard();
    }
    return placed;
}

} // namespace corvane::convert
