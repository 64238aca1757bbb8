#include "app/details.h"

#include <fstream>

#include "app/status_texts.h"
#include "platform/path.h"

namespace corvane::app {

namespace {

constexpr const char* kFailedStatus = "失败";
constexpr const char* kIncompleteStatus = "不完整";

// `path` below `sourceFolder` when it lies there, whole otherwise.
std::string BelowSource(const std::filesystem::path& sourceFolder, const std::filesystem::path& path) {
    const std::filesystem::path relative = path.lexically_relative(sourceFolder);
    // The relative path is worked out from the text alone and is empty when none exists. From
    // /a/b, /a/c/x.wav becomes ../c/x.wav, and the leading ".." shows that it lies outside.
    const bool below = !relative.empty() && *relative.begin() != "..";
    return DisplayName(below ? relative : path);
}


} // namespace

std::optional<DetailRow> DetailOf(const std::filesystem::path& sourceFolder, const batch::Candidate& candidate,
                                  const batch::JobResult& result) {
    const convert::ConvertReport& report = result.report;
    const std::string path = BelowSource(sourceFolder, candidate.sourcePath);
    // A candidate that never started failed only when a later one took its
    // output; otherwise a stop came first.
    if (report.outcome == convert::ConvertOutcome::Failed && (result.started || result.replacedBy != 0)) {
        return DetailRow{path, kFailedStatus, FailureText(report), report.reason};
    }
    if (report.Converted() && report.cutShort) {
        const convert::CutShort& cut = *report.cutShort;
        return DetailRow{path, kIncompleteStatus, IncompleteText(cut, report.frames, report.rate),
                         "audio bytes " + std::to_string(cut.heldBytes) + " of " + std::to_string(cut.statedBytes) +
                             " stated"};
    }
    return std::nullopt;
}

DetailRow UnlistedFolderRow(const std::filesystem::path& sourceFolder, const std::filesystem::path& folder,
                            const std::string& message) {
    return {BelowSource(sourceFolder, folder), kFailedStatus, ReasonText(convert::FailureReason::FolderUnlisted),
            message};
}

ListRows AsListRows(const std::vector<DetailRow>& rows) {
    ListRows list;
    list.reserve(rows.size());
    for (const DetailRow& row : rows) list.push_back({row.path, row.status, row.reason, row.detail});
    return list;
}

std::string DetailsFileName(const std::string& day) { return "转换详情-" + day + ".txt"; }

std::string DetailsFileText(const DetailsHeading& heading, const ListRows& rows) {
    ListRows lines{{"时间", heading.when},
                   {"源文件夹", DisplayName(heading.sourceFolder)},
                   {"目标文件夹", DisplayName(heading.targetFolder)},
                   {"结果", heading.endStatus},
                   {},
                   {"文件", "状态", "原因", "详细信息"}};
    lines.insert(lines.end(), rows.begin(), rows.end());
    return "\xEF\xBB\xBF" + RowsAsText(lines);
}

convert::Status SaveDetails(const std::filesystem::path& file, const DetailsHeading& heading, const ListRows& rows) {
    const std::string text = DetailsFileText(heading, rows);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out) out.close();
    if (!out) return convert::Failure{0, "无法写入文件"};
    return {};
}

std::string RowsAsText(const ListRows& rows) {
    std::string text;
    for (const std::vector<std::string>& row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            if (column != 0) text += '\t';
            // Each such character becomes its own space, so "\r\n" gives two. Bytes of multi-byte
            // UTF-8 characters are all 0x80 or above and never match.
            for (const char c : row[column]) text += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
        }
        text += "\r\n";
    }
    return text;
}

} // namespace corvane::app
