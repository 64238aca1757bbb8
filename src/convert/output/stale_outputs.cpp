#include "convert/output/stale_outputs.h"

#include <cerrno>

#include "convert/output/temporary_output.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/path.h"

namespace corvane::convert {

std::size_t SweepStaleTemporaryFiles(const std::filesystem::path& folder, const RecordingCheck& isRecording,
                                     bool* heldNothingElse) {
    std::size_t removed = 0;
    // The platform's own listing: on Windows it reaches folders past the
    // 260-character limit, as the writer does.
    auto search = platform::FolderSearch::Open(folder);
    if (heldNothingElse) *heldNothingElse = !search && search.Error().code == ENOENT;
    if (!search) return 0;
    bool onlyTemporaries = true;
    int error = 0;
    while (auto entry = search->Next(&error)) {
        if (entry->name == "." || entry->name == "..") continue;
        if (entry->symlink || entry->kind != platform::EntryKind::RegularFile || !IsTemporaryFileName(entry->name)) {
            onlyTemporaries = false;
            continue;
        }
        const std::filesystem::path path = folder / platform::Utf8ToPath(entry->name);
        // A running writer holds the lock; taking it also checks that the
        // name still names the file that was locked.
        auto file = platform::InputFile::OpenLocked(path);
        if (!file) continue;
        try {
            if (isRecording(*file)) { // never remove a recording
                onlyTemporaries = false;
                continue;
            }
        } catch (const platform::FileError&) {
            onlyTemporaries = false; // cannot be told apart from one
            continue;
        }
        // Still locked by us, so no writer can have renamed it meanwhile.
        if (platform::RemoveFile(path)) ++removed;
    }
    if (heldNothingElse) *heldNothingElse = onlyTemporaries && error == 0;
    return removed;
}

} // namespace corvane::convert
