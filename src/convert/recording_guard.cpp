#include "convert/recording_guard.h"

#include <utility>

#include "convert/input/recording_header.h"
#include "convert/output/stale_outputs.h"

namespace corvane::convert {

ReplaceCheck GuardRecordings(ReplaceRule rule) {
    return [rule = std::move(rule)](const std::filesystem::path& path, const std::filesystem::path& written) {
        if (!rule.earlier || written.empty()) return ReasonNotToReplace(path, rule);
        ReplaceRule whole = rule;
        whole.earlier->written = written;
        return ReasonNotToReplace(path, whole);
    };
}

std::size_t RemoveStaleTemporaryFiles(const std::filesystem::path& folder, bool* heldNothingElse) {
    return SweepStaleTemporaryFiles(
        folder,
        [](platform::InputFile& file) {
            const auto header = ReadRecordingHeader(file);
            return header && IsSpeechFormat(header->formatTag);
        },
        heldNothingElse);
}

} // namespace corvane::convert
