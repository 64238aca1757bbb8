#include "convert/output/temporary_output.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "convert/output_path_kind.h"
#include "output_folder.h"
#include "temporary_salt.h"
#include "platform/path.h"

namespace corvane::convert {

namespace {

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

TemporaryOutput::TemporaryOutput(TemporaryOutput&& other) noexcept
    : file_(std::move(other.file_)), temporaryPath_(std::move(other.temporaryPath_)),
      finalPath_(std::move(other.finalPath_)), check_(std::move(other.check_)), time_(other.time_),
      openedAt_(other.openedAt_), synced_(other.synced_) {
    other.file_.reset();
    other.temporaryPath_.clear();
}

TemporaryOutput& TemporaryOutput::operator=(TemporaryOutput&& other) noexcept {
    if (this != &other) {
        Discard();
        file_ = std::move(other.file_);
        temporaryPath_ = std::move(other.temporaryPath_);
        finalPath_ = std::move(other.finalPath_);
        check_ = std::move(other.check_);
        time_ = other.time_;
        openedAt_ = other.openedAt_;
        synced_ = other.synced_;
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
    synced_ = false;
}

Status TemporaryOutput::Open(const std::filesystem::path& folder, const std::filesystem::path& path,
                             ReplaceCheck check) {
    Discard();
    check_ = std::move(check);
    // What the check refuses at the name (a device, FIFO, socket or folder
    // always) is refused before anything is written.
    if (auto refused = check_ ? check_(path, {}) : NotARegularFile(path)) return *refused;
    int error = 0;
    // The folder is made only when the file cannot be created for want of
    // it: most outputs go to a folder that is already there.
    bool madeFolder = false;
    for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
        std::filesystem::path candidate = TemporaryNameFor(path, NextTemporarySalt());
        auto created = platform::OutputFile::CreateNewLocked(candidate);
        error = created ? 0 : created.Error().code;
        if (created) {
            file_ = std::move(*created);
            temporaryPath_ = std::move(candidate);
        } else if (error == ENOENT && !madeFolder) {
            madeFolder = true;
            // Made by someone else meanwhile (EEXIST) is as good.
            const Status made = CreateFolderPath(folder);
            const int folderError = made ? 0 : made.Error().code;
            if (!made && folderError != EEXIST) {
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
    openedAt_ = std::chrono::steady_clock::now();
    return {};
}

Status TemporaryOutput::Finish(std::optional<platform::FileTime> time) {
    if (Status prepared = Prepare(time); !prepared) return prepared;
    return Commit();
}

Status TemporaryOutput::Prepare(std::optional<platform::FileTime> time) {
    if (!file_) return Failure{0, "no output file is open", FailureReason::Internal};
    time_ = time;
    if (synced_) return {}; // its time given and its file system synced since
    try {
        if (time) file_->SetModificationTime(*time);
        file_->Sync();
    } catch (const platform::FileError& e) {
        Discard();
        return FailureOf(e, FailureReason::OutputWrite, "cannot write the output");
    }
    return {};
}

bool TemporaryOutput::SetTimeBeforeSync(std::optional<platform::FileTime> time) noexcept {
    if (!file_) return false;
    try {
        if (time) file_->SetModificationTime(*time);
    } catch (const platform::FileError&) {
        return false;
    }
    return true;
}

Status TemporaryOutput::Commit() {
    if (!file_) return Failure{0, "no output file is open", FailureReason::Internal};
    // Put the complete file in place, or leave no trace of it. The file
    // stays open (and locked) until it has its final name.
    // Most names are free: a move that replaces nothing needs no look at
    // what stands there. Where the name is taken, or the file system cannot
    // move without replacing, what stands there is judged first, against
    // the whole file written (an unmarked earlier output is told by its
    // samples, which must be this file's).
    std::optional<Failure> failure;
    const bool movedToFreeName = file_->MoveToFreeName(finalPath_).Ok();
    if (!movedToFreeName) failure = check_ ? check_(finalPath_, temporaryPath_) : NotARegularFile(finalPath_);
    if (!failure && !movedToFreeName) {
        if (Status moved = file_->MoveOver(finalPath_); !moved) {
            const int renameError = moved.Error().code;
            failure = Failure{renameError, "cannot put the output in place: " + platform::ErrorText(renameError),
                              FailureReason::OutputPlace};
        }
    }
    if (failure) {
        Discard();
        return *failure;
    }
    temporaryPath_.clear();
    try {
        // Some file systems give a file the time of its rename (fusefat):
        // the kept time once more, under the final name.
        if (time_) file_->SetModificationTime(*time_);
    } catch (const platform::FileError&) {
        // The output is whole and in place; a later update converts it again.
    }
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
    (void)platform::RemoveFile(keptPath_); // a kept name left behind is swept later
    keptPath_.clear();
}

Result<PreviousFile> PreviousFile::Keep(const std::filesystem::path& path) {
    PreviousFile previous;
    std::error_code error;
    // Only a file is kept: a folder at the name makes the rename fail anyway,
    // and nothing there is nothing to give back.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return previous;
    int code = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path kept = TemporaryNameFor(path, NextTemporarySalt());
        const Status linked = platform::LinkFile(path, kept);
        bool done = linked.Ok();
        code = done ? 0 : linked.Error().code;
        if (!done && code != EEXIST) {
            // No links here (FAT, exFAT): a copy of the bytes, which must
            // not replace anything either, and of which a failure leaves
            // nothing.
            const Status copied = platform::CopyToNewFile(path, kept);
            done = copied.Ok();
            code = done ? 0 : copied.Error().code;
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
    if (Status renamed = platform::RenameOver(keptPath_, path_); !renamed) {
        const int error = renamed.Error().code;
        return Failure{error, "cannot put the earlier " + platform::PathToUtf8(path_) + " back: " +
                                  platform::ErrorText(error),
                       FailureReason::OutputPlace};
    }
    keptPath_.clear();
    return {};
}

} // namespace corvane::convert
