#include "convert/wave_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "recording_header.h"
#include "platform/folder.h"
#include "platform/path.h"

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

constexpr std::size_t kSaltDigits = 8;
constexpr std::string_view kPartSuffix = ".part";

// A hidden name in the output folder, derived from the final one and unique
// among writers running at once (other threads or other processes).
std::filesystem::path TemporaryNameFor(const std::filesystem::path& path, std::uint32_t salt) {
    char text[16];
    std::snprintf(text, sizeof text, ".%08x.part", salt);
    const std::string_view suffix(text);
    // In the system's own units (bytes, or UTF-16 on Windows).
    std::filesystem::path::string_type name(1, '.');
    name.append(path.filename().native());
    // Keep the name within the usual limit of 255 units of a folder entry.
    constexpr std::size_t kMaxName = 255;
    if (name.size() + suffix.size() > kMaxName) name.resize(kMaxName - suffix.size());
    name.append(suffix.begin(), suffix.end());
    return path.parent_path() / name;
}

} // namespace

std::array<std::uint8_t, kWaveHeaderBytes> WaveHeader(const WaveFormat& format, std::uint32_t dataBytes) {
    std::array<std::uint8_t, kWaveHeaderBytes> header{};
    const auto h = std::span(header);
    PutTag(h.subspan(0, 4), "RIFF");
    Put32(h.subspan(4, 4), 36u + dataBytes);
    PutTag(h.subspan(8, 4), "WAVE");
    PutTag(h.subspan(12, 4), "fmt ");
    Put32(h.subspan(16, 4), 16);
    Put16(h.subspan(20, 2), format.formatTag);
    Put16(h.subspan(22, 2), format.channels);
    Put32(h.subspan(24, 4), format.samplesPerSecond);
    Put32(h.subspan(28, 4), format.averageBytesPerSecond);
    Put16(h.subspan(32, 2), format.blockAlign);
    Put16(h.subspan(34, 2), format.bitsPerSample);
    PutTag(h.subspan(36, 4), "data");
    Put32(h.subspan(40, 4), dataBytes);
    return header;
}

bool IsTemporaryFileName(const std::string& name) {
    // "." + at least one character of the final name + "." + salt + ".part"
    constexpr std::size_t kTail = 1 + kSaltDigits + kPartSuffix.size();
    if (name.size() < 2 + kTail || name.front() != '.' || !name.ends_with(kPartSuffix)) return false;
    const std::size_t dot = name.size() - kTail;
    if (name[dot] != '.') return false;
    for (std::size_t i = dot + 1; i < dot + 1 + kSaltDigits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::size_t RemoveStaleTemporaryFiles(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    // The platform's own listing: on Windows it reaches folders past the
    // 260-character limit, as the writer does.
    auto search = platform::FolderSearch::Open(folder);
    if (!search) return 0;
    while (auto entry = search->Next()) {
        if (entry->symlink || entry->kind != platform::EntryKind::RegularFile || !IsTemporaryFileName(entry->name)) {
            continue;
        }
        const std::filesystem::path path = folder / platform::Utf8ToPath(entry->name);
        // A running writer holds the lock; taking it also checks that the
        // name still names the file that was locked.
        auto file = platform::InputFile::OpenLocked(path);
        if (!file) continue;
        try {
            const auto header = ReadRecordingHeader(*file);
            if (header && IsSpeechFormat(header->formatTag)) continue; // never remove a recording
        } catch (const platform::FileError&) {
            continue;
        }
        // Still locked by us, so no writer can have renamed it meanwhile.
        if (platform::RemoveFile(path)) ++removed;
    }
    return removed;
}

bool CreateFolderPath(const std::filesystem::path& path, int* error) {
    // From the end: an output folder is nearly always there already, and
    // then one call finds it, however deep it lies.
    int own = 0;
    if (platform::CreateFolder(path, &own)) return true;
    const std::filesystem::path parent = path.parent_path();
    if (own == ENOENT && !parent.empty() && parent.native().size() < path.native().size()) {
        // A folder above that cannot be made is the reason.
        int above = 0;
        if (!CreateFolderPath(parent, &above) && above != EEXIST) {
            if (error) *error = above;
            return false;
        }
        if (platform::CreateFolder(path, &own)) return true;
    }
    if (error) *error = own;
    return false;
}

TemporaryOutput::TemporaryOutput(TemporaryOutput&& other) noexcept
    : file_(std::move(other.file_)), temporaryPath_(std::move(other.temporaryPath_)),
      finalPath_(std::move(other.finalPath_)) {
    other.file_.reset();
    other.temporaryPath_.clear();
}

TemporaryOutput& TemporaryOutput::operator=(TemporaryOutput&& other) noexcept {
    if (this != &other) {
        Discard();
        file_ = std::move(other.file_);
        temporaryPath_ = std::move(other.temporaryPath_);
        finalPath_ = std::move(other.finalPath_);
        other.file_.reset();
        other.temporaryPath_.clear();
    }
    return *this;
}

void TemporaryOutput::Discard() {
    if (!file_) return;
    // Removed while its lock is still held, then closed.
    file_->RemoveAndClose();
    file_.reset();
    temporaryPath_.clear();
}

Status TemporaryOutput::Open(const std::filesystem::path& folder, const std::filesystem::path& path) {
    Discard();
    std::random_device entropy;
    int error = 0;
    // The folder is made only when the file cannot be created for want of
    // it: most outputs go to a folder that is already there.
    bool madeFolder = false;
    for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
        std::filesystem::path candidate = TemporaryNameFor(path, entropy());
        error = 0;
        file_ = platform::OutputFile::CreateNewLocked(candidate, &error);
        if (file_) {
            temporaryPath_ = std::move(candidate);
        } else if (error == ENOENT && !madeFolder) {
            madeFolder = true;
            int folderError = 0;
            // Made by someone else meanwhile (EEXIST) is as good.
            if (!CreateFolderPath(folder, &folderError) && folderError != EEXIST) {
                return Failure{folderError, "cannot create the output folder " + platform::PathToUtf8(folder) + ": " +
                                                platform::ErrorText(folderError),
                               FailureReason::OutputFolder};
            }
        } else if (error != EEXIST && error != EAGAIN) {
            break;
        }
    }
    if (!file_) {
        if (error == 0 || error == EAGAIN) error = EEXIST;
        return Failure{error, "cannot create the output: " + platform::ErrorText(error), FailureReason::OutputCreate};
    }
    finalPath_ = path;
    return {};
}

Status TemporaryOutput::Finish(std::optional<platform::FileTime> time) {
    if (Status prepared = Prepare(time); !prepared) return prepared;
    return Commit();
}

Status TemporaryOutput::Prepare(std::optional<platform::FileTime> time) {
    if (!file_) return Failure{0, "no output file is open", FailureReason::Internal};
    try {
        if (time) file_->SetModificationTime(*time);
        file_->Sync();
    } catch (const platform::FileError& e) {
        Discard();
        return platform::FailureOf(e, FailureReason::OutputWrite, "cannot write the output");
    }
    return {};
}

Status TemporaryOutput::Commit() {
    if (!file_) return Failure{0, "no output file is open", FailureReason::Internal};
    // Put the complete file in place, or leave no trace of it. The file
    // stays open (and locked) until it has its final name.
    std::optional<Failure> failure = ReasonNotToReplace(finalPath_);
    int renameError = 0;
    if (!failure && !file_->MoveOver(finalPath_, &renameError)) {
        failure = Failure{renameError, "cannot put the output in place: " + platform::ErrorText(renameError),
                          FailureReason::OutputPlace};
    }
    if (failure) {
        Discard();
        return *failure;
    }
    temporaryPath_.clear();
    try {
        file_->Close();
    } catch (const platform::FileError&) {
        // The data reached the storage device before the rename (Sync), so
        // the file in place is whole whatever the close says.
    }
    file_.reset();
    return {};
}

PreviousFile::~PreviousFile() { Forget(); }

PreviousFile::PreviousFile(PreviousFile&& other) noexcept
    : path_(std::move(other.path_)), keptPath_(std::move(other.keptPath_)) {
    other.keptPath_.clear();
}

PreviousFile& PreviousFile::operator=(PreviousFile&& other) noexcept {
    if (this != &other) {
        Forget();
        path_ = std::move(other.path_);
        keptPath_ = std::move(other.keptPath_);
        other.keptPath_.clear();
    }
    return *this;
}

void PreviousFile::Forget() noexcept {
    if (keptPath_.empty()) return;
    platform::RemoveFile(keptPath_);
    keptPath_.clear();
}

Result<PreviousFile> PreviousFile::Keep(const std::filesystem::path& path) {
    PreviousFile previous;
    std::error_code error;
    // Only a file is kept: a folder at the name makes the rename fail anyway,
    // and nothing there is nothing to give back.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return previous;
    std::random_device entropy;
    int code = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path kept = TemporaryNameFor(path, entropy());
        code = 0;
        bool done = platform::LinkFile(path, kept, &code);
        if (!done && code != EEXIST) {
            // No links here: a copy, which must not replace anything either.
            error.clear();
            done = std::filesystem::copy_file(path, kept, error);
            code = error ? error.value() : 0;
            if (!done && code != EEXIST) break;
        }
        if (done) {
            previous.path_ = path;
            previous.keptPath_ = std::move(kept);
            return previous;
        }
    }
    return Failure{code, "cannot keep the earlier " + platform::PathToUtf8(path) + " until both outputs are in place: " +
                             platform::ErrorText(code),
                   FailureReason::OutputPlace};
}

Status PreviousFile::Restore() {
    if (keptPath_.empty()) return {};
    int error = 0;
    if (!platform::RenameOver(keptPath_, path_, &error)) {
        return Failure{error, "cannot put the earlier " + platform::PathToUtf8(path_) + " back: " +
                                  platform::ErrorText(error),
                       FailureReason::OutputPlace};
    }
    keptPath_.clear();
    return {};
}

WaveFileWriter::~WaveFileWriter() { Discard(); }

void WaveFileWriter::Discard() {
    // Closed without the header being rewritten.
    output_.Discard();
    buffer_.clear();
}

Status WaveFileWriter::Open(const std::filesystem::path& folder, const std::filesystem::path& path) {
    Discard();
    failure_.reset();
    modificationTime_.reset();
    if (Status opened = output_.Open(folder, path); !opened) return Fail(opened.Error());

    format_ = {};
    dataSize_ = 0;
    SetSizes();
    // The placeholder header opens the buffer; it goes out with the first
    // piece of audio.
    buffer_.clear();
    buffer_.reserve(kBufferBytes);
    buffer_.insert(buffer_.end(), header_.begin(), header_.end());
    written_ = 0;
    return {};
}

void WaveFileWriter::WriteBuffer() {
    if (buffer_.empty()) return;
    output_.File().Write(buffer_);
    written_ += buffer_.size();
    buffer_.clear();
}

Status WaveFileWriter::Flush() {
    if (!output_.IsOpen()) return failure_ ? *failure_ : Failure{0, "no output file is open", FailureReason::Internal};
    if (!failure_) {
        try {
            WriteBuffer();
        } catch (const platform::FileError& e) {
            Fail(platform::FailureOf(e, FailureReason::OutputWrite, "cannot write the output"));
        }
    }
    return failure_ ? Status(*failure_) : Status();
}

Failure WaveFileWriter::Fail(Failure failure) {
    if (!failure_) failure_ = std::move(failure);
    return *failure_;
}

void WaveFileWriter::SetSizes() { header_ = WaveHeader(format_, dataSize_); }

void WaveFileWriter::SetFormat(const WaveFormat& format) {
    format_ = format;
    SetSizes();
}

Status WaveFileWriter::Write(std::span<const std::uint8_t> data, bool finish) {
    if (!output_.IsOpen()) return failure_ ? *failure_ : Failure{0, "no output file is open", FailureReason::Internal};
    // The sizes are 32-bit fields: an output that would outgrow them cannot
    // be described by its header and is refused rather than written wrongly.
    constexpr std::uint64_t kLargestData = 0xFFFFFFFFull - 36;
    if (dataSize_ + static_cast<std::uint64_t>(data.size()) > kLargestData) {
        Fail({0, "the output would pass the 4 GiB size limit of a WAV file", FailureReason::OutputTooLarge});
    } else {
        dataSize_ += static_cast<std::uint32_t>(data.size());
        SetSizes();
    }
    if (!failure_) {
        try {
            if (buffer_.size() + data.size() > kBufferBytes) {
                WriteBuffer();
                if (data.size() >= kBufferBytes) {
                    output_.File().Write(data);
                    written_ += data.size();
                    data = {};
                }
            }
            buffer_.insert(buffer_.end(), data.begin(), data.end());
        } catch (const platform::FileError& e) {
            Fail(platform::FailureOf(e, FailureReason::OutputWrite, "cannot write the output"));
        }
    }
    if (!finish) return failure_ ? Status(*failure_) : Status();

    Result<SealedOutput> sealed = Seal();
    if (!sealed) return sealed.Error();
    if (Status placed = sealed->Place(); !placed) return Fail(placed.Error());
    return {};
}

Result<SealedOutput> WaveFileWriter::Seal() {
    if (!output_.IsOpen()) return failure_ ? *failure_ : Failure{0, "no output file is open", FailureReason::Internal};
    if (!failure_) {
        try {
            if (written_ == 0) {
                // Everything is still here: the final header goes out
                // with the audio in one piece.
                std::copy(header_.begin(), header_.end(), buffer_.begin());
                WriteBuffer();
            } else {
                WriteBuffer();
                output_.File().Seek(0);
                output_.File().Write(header_);
            }
        } catch (const platform::FileError& e) {
            Fail(platform::FailureOf(e, FailureReason::OutputWrite, "cannot write the output"));
        }
    }
    if (failure_) {
        Discard();
        return *failure_;
    }
    buffer_.clear();
    return SealedOutput{std::move(output_), modificationTime_};
}

} // namespace corvane::convert
