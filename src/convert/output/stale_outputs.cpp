#include "convert/output/stale_outputs.h"

#include "convert/output/temporary_output.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/path.h"

namespace corvane::convert {

std::size_t SweepStaleTemporaryFiles(const std::filesystem::path& folder, const RecordingCheck& isRecording) {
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
            if (isRecording(*file)) continue; // never remove a recording
        } catch (const platform::FileError&) {
            continue;
        }
        // Still locked by us, so no writer can have renamed it meanwhile.
        if (platform::RemoveFile(path)) ++removed;
    }
    return removed;
}

} // namespace corvane::convert
